/*
 * Checks how the extraction box, its parsed terms and the joiner become a ListCondition, which
 * carries the search in two forms: words with a flag for the scan, and an SQL condition with bound
 * parameters. One table of cases feeds two tests. The first compares the fields of the condition;
 * the second runs both forms over the same rows and demands the same selection. The last test
 * covers input that must give no condition at all.
 */
#include "store/list/list_condition.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/collation.h"
#include "store/word_match.h"

namespace adr::test {
namespace {

struct ConditionCase {
    const char* what;
    QString box;
    // Element 0 is skipped when the words are taken: {"x", "y"} searches for y alone.
    QStringList terms;
    // Only "or", whatever its case and surrounding spaces, sets anyWord. Anything else, even an
    // empty or unknown joiner, falls back to AND.
    QString join;
    QStringList words;  // what the scan looks for
    bool anyWord;       // OR: one word suffices
};

const ConditionCase kCases[] = {
    {"one word", "田中", {"", "田中"}, "", {"田中"}, false},
    {"words are trimmed", " 田中 ", {"", "  田中 "}, "", {"田中"}, false},
    {"AND of two", "a'b", {"", "a", "b"}, " AND ", {"a", "b"}, false},
    {"OR of three", "a|b|c", {"", "a", "b", "c"}, " OR ", {"a", "b", "c"}, true},
    {"the joiner in any case and spacing", "a|b", {"", "a", "b"}, "or", {"a", "b"}, true},
    {"an unknown joiner means AND", "a b", {"", "a", "b"}, " XOR ", {"a", "b"}, false},
    {"no joiner means AND", "a b", {"", "a", "b"}, "", {"a", "b"}, false},
    {"an empty word stays a word", "'a", {"", "", "a"}, " AND ", {"", "a"}, false},
    {"element 0 is never a word", "x", {"x", "y"}, "", {"y"}, false},
    {"wildcards go as plain values", "%_", {"", "%_"}, "", {"%_"}, false},
    {"an apostrophe-free text with quotes of its own",
     "ａ’ｂ",
     {"", "ａ’ｂ"},
     "",
     {"ａ’ｂ"},
     false},
};

TEST(ListCondition, TheScanGetsTheTrimmedWordsAndTheirJoiner) {
    for (const ConditionCase& c : kCases) {
        const ListCondition got = extractionCondition(c.box, c.terms, c.join);
        EXPECT_FALSE(got.isEmpty()) << c.what;
        EXPECT_EQ(got.words, c.words) << c.what;
        EXPECT_EQ(got.anyWord, c.anyWord) << c.what;
        // Each word is bound once per column; nothing typed becomes statement text.
        QStringList params;
        for (const QVariant& v : got.params) params << v.toString();
        QStringList thrice;
        // The words a and b must give the parameters a, a, a, b, b, b: three columns for one word,
        // then three for the next.
        for (const QString& w : c.words) thrice << w << w << w;
        EXPECT_EQ(params, thrice) << c.what;
        // An empty word is left out because every string contains the empty one. The search is
        // case-sensitive and the cases use single small letters, so small a, b, c or y anywhere in
        // the SQL text fails this check.
        for (const QString& w : c.words)
            if (!w.isEmpty()) {
                EXPECT_FALSE(got.sql.contains(w)) << c.what;
            }
    }
}

// The statement form of the condition (kept for other readers of the file)
// selects the rows the scan's words and joiner select.
TEST(ListCondition, TheStatementSelectsWhatTheScanSelects) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Has to happen before the conditions are prepared, since SQLite looks up functions and
    // collations while preparing a statement.
    registerJapanese(db);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE 個人2 (名前 TEXT, 電話 TEXT, 内容 TEXT)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // nullptr becomes SQL NULL, which is kept apart from the empty text "". The rows mix
    // full-width and plain letters, both cases, and wildcard characters as data.
    const std::vector<std::vector<const char*>> rows = {
        {"a", "b", "c"},
        {"A", nullptr, ""},
        {"x", "B", nullptr},
        {"ab", "", "ｃ"},
        {"田中", "a", "%_"},
        {"ｔａｎａｋａ", "y", "b"},
        {nullptr, nullptr, nullptr},
        {"ａ’ｂ", "", ""},
        {"y", "x", "ｘ"},
    };
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO 個人2 VALUES (?,?,?)", -1, &ins, nullptr),
              SQLITE_OK);
    for (const auto& r : rows) {
        for (int col = 0; col < 3; ++col)
            if (r[col])
                sqlite3_bind_text(ins, col + 1, r[col], -1, SQLITE_STATIC);
            else
                sqlite3_bind_null(ins, col + 1);
        ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
        // Reset lets the statement run again but keeps its bindings, so the loop binds all three
        // columns for each row, NULL included.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);

    for (const ConditionCase& c : kCases) {
        const ListCondition cond = extractionCondition(c.box, c.terms, c.join);
        std::vector<std::string> words;
        for (const QString& w : cond.words) words.push_back(w.toStdString());
        WordMatch match(words, cond.anyWord);
        std::vector<bool> byScan;
        for (const auto& r : rows) {
            // The views start out empty, so the scan sees a NULL column as an empty text. The SQL
            // form has to treat NULL in the same way for the results to agree.
            std::string_view cols[3];
            for (int col = 0; col < 3; ++col)
                if (r[col]) cols[col] = r[col];
            byScan.push_back(match.matchesRow(cols, 3));
        }

        const QByteArray sql =
            (QStringLiteral("SELECT rowid FROM 個人2 WHERE ") + cond.sql + QStringLiteral(";"))
                .toUtf8();
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), SQLITE_OK)
            << c.what << ": " << sqlite3_errmsg(db);
        // SQLITE_STATIC makes SQLite use these bytes without copying them, so the vector must live
        // until the statement is finalized.
        std::vector<QByteArray> bound;
        for (const QVariant& v : cond.params) bound.push_back(v.toString().toUtf8());
        for (size_t i = 0; i < bound.size(); ++i)
            sqlite3_bind_text(s, static_cast<int>(i) + 1, bound[i].constData(), -1, SQLITE_STATIC);
        // The rows went into a new table, so their rowids run from 1 in insertion order. Rowid 3
        // is therefore entry 2 of rows.
        std::vector<bool> byStatement(rows.size(), false);
        while (sqlite3_step(s) == SQLITE_ROW)
            byStatement[static_cast<size_t>(sqlite3_column_int64(s, 0) - 1)] = true;
        sqlite3_finalize(s);
        // Whole vectors are compared, so a row selected wrongly fails the test just as a missed
        // one does.
        EXPECT_EQ(byStatement, byScan) << c.what;
    }
    sqlite3_close(db);
}

TEST(ListCondition, NoConditionWhenTheBoxIsEmptyOrNoWordWasParsed) {
    // The first two cases have a word but a blank box; the last two have a filled box but no word
    // after element 0. Either lack alone is enough to give no condition.
    struct Case {
        const char* what;
        QString box;
        QStringList terms;
    } cases[] = {
        {"empty box", "", {"", "田中"}},
        {"box of spaces", "   ", {"", "田中"}},
        {"never parsed", "田中", {}},
        {"parsed an empty text", "田中", {""}},
    };
    for (const Case& c : cases) {
        const ListCondition got = extractionCondition(c.box, c.terms, " AND ");
        EXPECT_TRUE(got.isEmpty()) << c.what;
        EXPECT_TRUE(got.words.isEmpty()) << c.what;
    }
}

}  // namespace
}  // namespace adr::test
