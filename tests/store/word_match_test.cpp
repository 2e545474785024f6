/*
 * Holds WordMatch to the folding rule in three ways. A table of fixed cases is run through the
 * matcher and through byFolding(), a plain restatement of the rule; a list of twenty words and
 * more drives the shared walk; and random rows and words are judged both by the matcher and by
 * JA_CONTAINS in a statement. All of them must keep Null apart from the empty string, since an
 * empty word occurs in the second but not in the first.
 */
#include "store/word_match.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariant>
#include <optional>

#include "random_text.h"
#include "store/connection.h"
#include "store/text_fold.h"

namespace adr::test {
namespace {

using Column = std::optional<std::string>;  // nullopt: Null

// Null travels as a default string_view, whose data() is a null pointer, while an empty string
// gives a view with a real pointer and length 0. That difference is all the matcher has to tell
// the two apart. The views point into row, which must outlive the call.
bool matchRow(const std::vector<std::string>& words, bool any, const std::vector<Column>& row) {
    std::vector<std::string_view> cols;
    for (const Column& c : row) cols.push_back(c ? std::string_view(*c) : std::string_view());
    WordMatch m(words, any);
    return m.matchesRow(cols.data(), static_cast<int>(cols.size()));
}

// What folding both sides of every column says.
bool byFolding(const std::vector<std::string>& words, bool any, const std::vector<Column>& row) {
    // Without this an AND of no words would fall through to the last line and match.
    if (words.empty()) return false;
    for (const std::string& w : words) {
        std::u32string fw;
        foldUtf8(w, fw);
        bool occurs = false;
        for (const Column& c : row) {
            if (!c) continue;
            std::u32string fc;
            foldUtf8(*c, fc);
            if (containsFolded(fc, fw)) occurs = true;
        }
        // One word settles the row as soon as it occurs under OR or is missing under AND. With 港
        // and ﾃﾆｽ under AND on 港, Null, ゴルフ, the first occurs and the loop goes on; the second
        // does not, so false is returned here.
        if (occurs == any) return occurs;
    }
    // No word settled it: under OR none occurred, so false; under AND none was missing, so true.
    return !any;
}

struct Case {
    const char* what;
    std::vector<std::string> words;
    bool any;
    std::vector<Column> row;
    bool expected;
};

// A byte hit on a kanji counts only if no sound mark follows, and a refused hit must not end the
// search: in 港ﾞ港区 the first 港 is refused and the second one matches. The overlong case spells
// U+6E2F in four bytes instead of E6 B8 AF, so it shares the last two bytes with the real 港 and
// still must not match.
const Case kCases[] = {
    // words of kanji alone, found byte for byte, and a sound mark after them
    {"kanji", {"港区"}, false, {"東京都港区芝公園", "", std::nullopt}, true},
    {"kanji in another column", {"営業"}, false, {"田中", std::nullopt, "ABC 営業部"}, true},
    {"kanji followed by a combining mark", {"港"}, false, {"港\u3099"}, false},
    {"kanji followed by a full-width mark", {"港"}, false, {"港゛区"}, false},
    {"kanji followed by a half-width mark", {"港"}, false, {"港ﾟ"}, false},
    {"a later hit without the mark", {"港"}, false, {"港ﾞ港区"}, true},
    {"a mark before the kanji does not count", {"港"}, false, {"ﾞ港"}, true},
    {"kanji not there", {"港区"}, false, {"港", "区"}, false},
    {"kanji in a Null column only",
     {"港"},
     false,
     {std::nullopt, std::nullopt, std::nullopt},
     false},
    // mixed words and words whose folding changes length
    {"kanji and kana, other width", {"港ク"}, false, {"港ｸ"}, true},
    {"voiced kana against half width", {"が"}, false, {"ｶﾞｯｺｳ"}, true},
    {"half width against voiced kana", {"ｶﾞ"}, false, {"がっこう"}, true},
    {"bare kana not inside a voiced one", {"か"}, false, {"ｶﾞ", "が"}, false},
    {"the same kana bare elsewhere", {"か"}, false, {"ｶﾞ", "かが"}, true},
    {"latin in full width", {"smith"}, false, {"ＳＭＩＴＨ"}, true},
    {"latin with a case-folded letter", {"s"}, false, {"\u017F"}, true},
    {"pattern characters are plain", {"%"}, false, {"abc"}, false},
    // empty words and Null
    {"empty word, a column with a value", {""}, false, {std::nullopt, "", std::nullopt}, true},
    {"empty word, all Null", {""}, false, {std::nullopt, std::nullopt, std::nullopt}, false},
    // joiners
    {"AND of two, both there", {"港", "ﾃﾆｽ"}, false, {"港", std::nullopt, "テニス"}, true},
    {"AND of two, one missing", {"港", "ﾃﾆｽ"}, false, {"港", std::nullopt, "ゴルフ"}, false},
    {"OR of two, one there", {"港", "ﾃﾆｽ"}, true, {"大阪", std::nullopt, "てにす"}, true},
    {"OR of two, none there", {"港", "ﾃﾆｽ"}, true, {"大阪", std::nullopt, "ゴルフ"}, false},
    // malformed text: a sequence that is not the kanji's does not make it
    {"overlong spelling of a kanji", {"港"}, false, {"\xF0\x86\xB8\xAF"}, false},
    {"a cut sequence before the kanji", {"港"}, false, {"\xE6\xB8港"}, true},
};

TEST(WordMatch, MatchesAsFoldingBothSides) {
    for (const Case& c : kCases) {
        EXPECT_EQ(matchRow(c.words, c.any, c.row), c.expected) << c.what;
        // Checks the table itself, so that an expected value cannot stray from the folding rule.
        EXPECT_EQ(byFolding(c.words, c.any, c.row), c.expected) << c.what << " (folding)";
    }
}

TEST(WordMatch, ManyWordsDecideAsFewDo) {
    // Twenty words take the shared walk; the answer must be the one each word gives alone.
    std::vector<std::string> words;
    // The closing x keeps one word from lying inside another: 語1 would occur in 語10, but 語1x does
    // not occur in 語10x.
    for (int i = 0; i < 19; ++i) words.push_back("語" + std::to_string(i) + "x");
    words.push_back("ｶﾞ");
    const std::vector<Column> voiced{"なし", std::nullopt, "がっこう"};
    const std::vector<Column> bare{"なし", std::nullopt, "かっこう"};
    EXPECT_TRUE(matchRow(words, true, voiced));
    EXPECT_FALSE(matchRow(words, true, bare));
    EXPECT_FALSE(matchRow(words, false, voiced));
    std::string all;
    for (const std::string& w : words) all += w + " ";
    EXPECT_TRUE(matchRow(words, false, {all}));
    // Only the sound mark goes, so nineteen words still occur and the AND must fail on the last
    // one alone.
    all.replace(all.find("ｶﾞ"), std::string("ｶﾞ").size(), "ｶ");
    EXPECT_FALSE(matchRow(words, false, {all}));
    // A bare kana is not found inside its voiced form on the shared walk either.
    words.back() = "か";
    EXPECT_FALSE(matchRow(words, true, {std::string("ｶﾞ"), std::string("が")}));
    EXPECT_TRUE(matchRow(words, true, {std::string("ｶﾞか")}));
    // An empty word occurs in every column that has a value, so z now matches under OR, but a row
    // of Null alone still does not.
    words.push_back("");
    EXPECT_TRUE(matchRow(words, true, {std::string("z")}));
    EXPECT_FALSE(matchRow(words, true, {std::nullopt}));
}

// The matcher against JA_CONTAINS in a statement, over random rows and words
// drawn from characters that fold into each other, for few words and many.
TEST(WordMatch, AgreesWithTheStatementOverAMixedCorpus) {
    const std::u32string alphabet =
        U"aAｓＳſ1１ -あアｱぁァｧかカｶがガﾞﾟ゛\u3099はぱﾊﾟ港区東京営業%😀é";
    RandomText rng(alphabet, 987);
    Connection db = Connection::create(QStringLiteral(":memory:"));
    db.execute(QStringLiteral("CREATE TABLE t ( a TEXT, b TEXT, c TEXT )"));
    std::vector<std::vector<Column>> rows;
    for (int i = 0; i < 300; ++i) {
        QVariantList values;
        std::vector<Column> row;
        for (int k = 0; k < 3; ++k) {
            if (rng.next() % 7 == 0) {
                values << QVariant();
                row.push_back(std::nullopt);
            } else {
                const QString t = rng.text(static_cast<int>(rng.next() % 10));
                values << t;
                row.push_back(t.toStdString());
            }
        }
        db.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"), values);
        rows.push_back(row);
    }
    const QString group =
        QStringLiteral("( JA_CONTAINS(a, ?) OR JA_CONTAINS(b, ?) OR JA_CONTAINS(c, ?) )");
    for (int trial = 0; trial < 60; ++trial) {
        const int count = trial % 3 == 0 ? 12 : 1 + static_cast<int>(rng.next() % 3);
        const bool any = rng.next() % 2 == 0;
        std::vector<std::string> words;
        QStringList groups;
        QVariantList params;
        for (int w = 0; w < count; ++w) {
            // Under OR words have 1 to 3 characters, under AND 0 to 2. An empty word in an OR
            // would take every row with a value and hide what the other words decide; in an AND it
            // only asks for one column that is not Null.
            const QString word = rng.text(static_cast<int>(rng.next() % 3) + (any ? 1 : 0));
            words.push_back(word.toStdString());
            groups << group;
            params << word << word << word;
        }
        const QString sql =
            QStringLiteral(
                "SELECT group_concat(rowid, ',') FROM (SELECT rowid FROM t WHERE %1 "
                "ORDER BY rowid)")
                .arg(groups.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND ")));
        const QString expected = db.scalar(sql, params);
        QStringList got;
        // One matcher serves all 300 rows, so anything it keeps from one row must not sway the
        // next.
        WordMatch m(words, any);
        for (size_t r = 0; r < rows.size(); ++r) {
            std::string_view cols[3];
            for (int k = 0; k < 3; ++k)
                cols[k] = rows[r][static_cast<size_t>(k)]
                              ? std::string_view(*rows[r][static_cast<size_t>(k)])
                              : std::string_view();
            // Rows went into a new table in this order, so rows[r] has rowid r + 1.
            if (m.matchesRow(cols, 3)) got << QString::number(r + 1);
        }
        EXPECT_EQ(got.join(QLatin1Char(',')), expected)
            << count << (any ? " words, OR: " : " words, AND: ")
            << QString::fromStdString(words[0]).toStdString();
    }
}

}  // namespace
}  // namespace adr::test
