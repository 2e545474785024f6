/*
 * Runs the Jet reader over fixture databases, and over altered copies of them, and pins the texts,
 * counts, error kinds and messages that come out. The usual path is JetDatabase::open, then
 * openTable with the wanted columns, then next() and text() row by row, which readAll gathers into
 * a plain list for comparing. The JetFiles tests write their own files under path() before opening
 * them. TableThatLostAColumn works on raw page bytes, so its offsets must agree with the row
 * layout in the fixture.
 */
#include "store/jet_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdlib>

#include "fixtures.h"
#include "jet_fixtures.h"
#include "store/connection.h"

namespace adr::test {
namespace {

using Rows = std::vector<QStringList>;

// Starts from wherever the cursor stands, so a row already taken with next() would be absent from
// the result. Cells follow the column order given to openTable.
Rows readAll(JetTable& t) {
    Rows rows;
    while (t.next()) {
        QStringList row;
        for (int c = 0; c < t.columnCount(); ++c) row << t.text(c);
        rows.push_back(row);
    }
    return rows;
}

// The database is declared before the table, so the table is destroyed first. The rows returned
// are plain strings and outlive both.
Rows readTable(const QString& fixture, const QString& table, const QStringList& columns) {
    JetDatabase db = JetDatabase::open(testDataPath(fixture));
    JetTable t = db.openTable(table, columns);
    return readAll(t);
}

const QStringList kPersonColumns = {QStringLiteral("名前"), QStringLiteral("電話"),
                                    QStringLiteral("内容")};
const QStringList kWindowColumns = {"PW",    "ﾀｲﾄﾙ",   "S_LEFT",   "S_TOP",
                                    "WIDTH", "HEIGHT", "SCHEDULE", "MES"};

TEST(JetReader, ReadsTextsUnchangedWithNullsAsEmptyText) {
    const Rows rows = readTable("legacy-basic.mdb", "個人", kPersonColumns);
    // Compared without sorting, so the order in which the table delivers its rows is checked too.
    // The third person's phone and memo must come back as empty strings, not as an error.
    const Rows expected = {
        {"ﾀﾅｶ ﾀﾛｳ", "03-1234-5678", "東京都千代田区1-2-3\r\n田中ビル 4F"},
        {"O'Brien", "090-0000-1111", "Dublin's fair city"},
        {"ポスト", "", ""},
    };
    EXPECT_EQ(rows, expected);
}

TEST(JetReader, ReadsNumbersAsDecimalTextAndEveryRow) {
    const QStringList colourColumns = {"PW", "画面背景", "ｶﾞｲﾀﾞﾝｽ", "支出ｸﾞﾗﾌ"};
    // A zero has to arrive as "0" and not as an empty text. The second row proves that the scan
    // goes on after the first.
    EXPECT_EQ(readTable("legacy-multirow.mdb", "設定2", colourColumns),
              (Rows{{"PW", "8421504", "65535", "255"}, {"PW2", "0", "0", "0"}}));
    EXPECT_EQ(readTable("legacy-multirow.mdb", "設定", kWindowColumns),
              (Rows{{"0", "一行目", "300", "400", "9000", "7000", "0", ""},
                    {"1", "", "0", "0", "100", "100", "1", "x"}}));
}

TEST(JetReader, ColumnsComeInTheOrderAskedAndNamesIgnoreCase) {
    // Asked for height, s_left, Pw, the reader must answer 6000, 1200, 0 in that order, although
    // the names are written here in another case than in kWindowColumns.
    EXPECT_EQ(readTable("legacy-basic.mdb", "設定", {"height", "s_left", "Pw"}),
              (Rows{{"6000", "1200", "0"}}));
}

TEST(JetReader, MissingTableAndColumnAreNamed) {
    JetDatabase db = JetDatabase::open(testDataPath("legacy-missing-table.mdb"));
    EXPECT_FALSE(db.hasTable("設定"));
    EXPECT_TRUE(db.hasTable("設定2"));
    // EXPECT_THROW could not look inside the exception, so the error is caught by hand. FAIL()
    // leaves the test at once if nothing is thrown.
    try {
        db.openTable("設定", kWindowColumns);
        FAIL() << "opened a missing table";
    } catch (const JetError& e) {
        EXPECT_EQ(e.kind(), JetError::Kind::MissingTable);
        EXPECT_EQ(e.object(), QStringLiteral("設定"));
    }
    try {
        // The first column exists and the second does not, so the error must name the column that
        // is really missing and not simply the first one asked for.
        db.openTable("個人", {"名前", "住所"});
        FAIL() << "opened a missing column";
    } catch (const JetError& e) {
        EXPECT_EQ(e.kind(), JetError::Kind::MissingColumn);
        EXPECT_EQ(e.object(), QStringLiteral("住所"));
        EXPECT_EQ(e.reason(), QStringLiteral("列「住所」がありません"));
    }
}

TEST(JetReader, CountsRowsAndThenReadsThemFromTheStart) {
    struct Case {
        const char* fixture;
        // Expected number of persons. -1 is a marker and not a count: it selects the table 個人2,
        // where four rows are expected.
        std::int64_t persons;
    } cases[] = {{"legacy-basic.mdb", 3},
                 {"legacy-empty.mdb", 0},
                 {"legacy-duplicate.mdb", 2},
                 {"current-jet.mdb", -1}};
    for (const Case& c : cases) {
        JetDatabase db = JetDatabase::open(testDataPath(c.fixture));
        const QString table = c.persons < 0 ? QStringLiteral("個人2") : QStringLiteral("個人");
        JetTable t = db.openTable(table, kPersonColumns);
        // Counting comes before reading on purpose. If countRows() left the cursor at the end,
        // readAll would return nothing and the sizes below would differ.
        const std::int64_t counted = t.countRows();
        EXPECT_EQ(counted, c.persons < 0 ? 4 : c.persons) << c.fixture;
        EXPECT_EQ(static_cast<std::int64_t>(readAll(t).size()), counted) << c.fixture;
    }
}

class JetFiles : public ProgramTest {};

TEST_F(JetFiles, OtherFilesAreNoJetDatabase) {
    QByteArray random(8192, '\0');
    for (char& b : random) b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    ASSERT_TRUE(writeFile(path("random.mdb"), random));
    ASSERT_TRUE(writeFile(path("empty.mdb"), {}));
    // The right signature on a file too short to be one.
    ASSERT_TRUE(
        writeFile(path("short.mdb"), QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20)));
    { Connection::create(path("sqlite.mdb")).execute("CREATE TABLE t ( a TEXT )"); }

    // absent.mdb is never written, so a file that does not exist must give the same kind as one
    // with foreign content. short.mdb holds 4 + 15 + 1 = 20 bytes; it passes the signature test
    // and fails later, hence the other kind.
    const struct {
        const char* name;
        JetError::Kind kind;
    } cases[] = {{"random.mdb", JetError::Kind::NotAJetFile},
                 {"empty.mdb", JetError::Kind::NotAJetFile},
                 {"sqlite.mdb", JetError::Kind::NotAJetFile},
                 {"absent.mdb", JetError::Kind::NotAJetFile},
                 {"short.mdb", JetError::Kind::Unreadable}};
    for (const auto& c : cases) {
        // ADD_FAILURE records the problem and lets the loop go on to the remaining files, where
        // FAIL would end the test.
        try {
            JetDatabase::open(path(c.name));
            ADD_FAILURE() << c.name << " opened as a Jet database";
        } catch (const JetError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
        }
    }
    EXPECT_TRUE(looksLikeJetFile(testDataPath("legacy-basic.mdb")));
    EXPECT_FALSE(looksLikeJetFile(path("sqlite.mdb")));
}

TEST_F(JetFiles, Jet3TextIsReadAsCodePage932WhateverTheEnvironmentSaid) {
    ::setenv("MDB_JET3_CHARSET", "CP1252", 1);
    ::setenv("MDB_ICONV", "ISO-8859-1", 1);
    JetDatabase db = JetDatabase::open(testDataPath("legacy-basic.mdb"));
    // Opening the database has replaced the value set above, in the environment of the whole
    // process.
    EXPECT_STREQ(std::getenv("MDB_JET3_CHARSET"), "CP932");
    // Jet 4 text is decoded into UTF-8 again, not into the environment's choice.
    JetTable t = db.openTable("個人", kPersonColumns);
    ASSERT_TRUE(t.next());
    EXPECT_EQ(t.text(0), QStringLiteral("ﾀﾅｶ ﾀﾛｳ"));
}

TEST_F(JetFiles, MemoLongerThan64KbComesBackWhole) {
    // 40,000 characters: 80,000 bytes stored, 120,000 bytes of UTF-8, over many pages.
    QString memo;
    // Numbered lines make the text differ from place to place, so a lost or repeated piece would
    // show. The loop overshoots and truncate() then cuts to exactly 40,000.
    for (int i = 0; memo.size() < 40000; ++i)
        memo += QStringLiteral("住所%1行目 It's line %1\r\n").arg(i);
    memo.truncate(40000);
    const QByteArray patched = jetWithLongMemo(fileBytes(testDataPath("legacy-basic.mdb")),
                                               QStringLiteral("東京都千代田区"), memo);
    ASSERT_FALSE(patched.isEmpty());
    ASSERT_TRUE(writeFile(path("long.mdb"), patched));

    JetDatabase db = JetDatabase::open(path("long.mdb"));
    // Precondition of the test: the memo must be larger than the bind size, or the read would not
    // show that longer values survive.
    ASSERT_LT(db.bindSize(), static_cast<std::size_t>(memo.toUtf8().size()));
    JetTable t = db.openTable("個人", kPersonColumns);
    const Rows rows = readAll(t);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], QStringLiteral("ﾀﾅｶ ﾀﾛｳ"));
    EXPECT_EQ(rows[0][2].size(), memo.size());
    EXPECT_TRUE(rows[0][2] == memo);  // no dump of 40,000 characters on failure
    // The memo of the following row must be its own, with nothing left over from the long one.
    EXPECT_EQ(rows[1][2], QStringLiteral("Dublin's fair city"));
}

TEST_F(JetFiles, UnreadableMemoStopsTheScanInsteadOfArrivingEmpty) {
    const QByteArray broken = jetWithBrokenMemo(fileBytes(testDataPath("legacy-basic.mdb")),
                                                QStringLiteral("東京都千代田区"));
    ASSERT_FALSE(broken.isEmpty());
    ASSERT_TRUE(writeFile(path("broken.mdb"), broken));
    JetDatabase db = JetDatabase::open(path("broken.mdb"));
    JetTable t = db.openTable("個人", kPersonColumns);
    try {
        // The error has to come from next(), before a caller can ask for the text. Otherwise an
        // unreadable memo could be taken for an empty one.
        t.next();
        FAIL() << "a memo that cannot be read came back as " << t.text(2).toStdString();
    } catch (const JetError& e) {
        EXPECT_EQ(e.kind(), JetError::Kind::BadValue);
        EXPECT_EQ(e.reason(), QStringLiteral("列「内容」を読み込めない行があります"));
    }
}

// Made from a real file by jetWithColumnDropped: the person table as Access
// leaves it when its memo column is deleted after the rows were written. Each
// row still stores three variable columns; the table declares two.
class TableThatLostAColumn : public JetFiles {
  protected:
    void SetUp() override {
        JetFiles::SetUp();
        dropped = jetWithColumnDropped(fileBytes(testDataPath("legacy-basic.mdb")),
                                       QStringLiteral("内容"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below can
        // rely on having bytes to work on.
        ASSERT_FALSE(dropped.isEmpty());
    }
    // The bytes of the person rows on their data page: where each begins and ends.
    std::vector<std::pair<qsizetype, qsizetype>> personRows() const {
        std::vector<std::pair<qsizetype, qsizetype>> rows;
        const QByteArray name = utf16le(QStringLiteral("ポスト"));
        // Page 0 is passed over. Among the other 4096-byte pages, those taken have 1 as their
        // first byte and contain the UTF-16 name of a known person.
        for (qsizetype page = 1; page < dropped.size() / 4096; ++page) {
            const qsizetype base = page * 4096;
            if (dropped[base] != 1 || !dropped.mid(base, 4096).contains(name)) continue;
            // Reads two bytes, low byte first. The casts to unsigned char matter where char is
            // signed: a byte of 0x80 or more would otherwise spread its sign over the high bits.
            const auto int16At = [&](qsizetype at) {
                return static_cast<qsizetype>(static_cast<unsigned char>(dropped[at]) |
                                              (static_cast<unsigned char>(dropped[at + 1]) << 8));
            };
            const qsizetype count = int16At(base + 12);
            for (qsizetype r = 0; r < count; ++r) {
                // The row count is at offset 12 and the table of row starts follows at 14, two
                // bytes for each row. The mask keeps the low 13 bits, which is enough for an
                // offset inside a page, and drops the upper three.
                const qsizetype begin = base + (int16At(base + 14 + 2 * r) & 0x1fff);
                // Rows fill the page from its end towards the front, so row 0 ends with the page
                // and a later row ends where the one before it begins. For r = 1 the start is read
                // at offset 16 and the end at 14, which is the start of row 0.
                const qsizetype end =
                    r == 0 ? base + 4096 : base + (int16At(base + 12 + 2 * r) & 0x1fff);
                rows.emplace_back(begin, end);
            }
        }
        return rows;
    }
    // Takes a full path, where readTable takes a fixture name. The file is opened anew on each
    // call, so a rewritten file is really read again.
    static Rows readPath(const QString& file, const QStringList& columns) {
        JetDatabase db = JetDatabase::open(file);
        JetTable t = db.openTable(QStringLiteral("個人"), columns);
        return readAll(t);
    }
    QByteArray dropped;
};

TEST_F(TableThatLostAColumn, ItsRowsAreRead) {
    ASSERT_TRUE(writeFile(path("dropped.mdb"), dropped));
    const QStringList twoColumns = {QStringLiteral("名前"), QStringLiteral("電話")};
    // The untouched fixture gives the expected rows: dropping the memo column must not alter the
    // two that remain.
    EXPECT_EQ(readPath(path("dropped.mdb"), twoColumns),
              readTable("legacy-basic.mdb", "個人", twoColumns));
    JetDatabase db = JetDatabase::open(path("dropped.mdb"));
    EXPECT_EQ(db.openTable("個人", twoColumns).countRows(), 3);
    try {
        db.openTable("個人", kPersonColumns);
        FAIL() << "the deleted column was found";
    } catch (const JetError& e) {
        EXPECT_EQ(e.kind(), JetError::Kind::MissingColumn);
    }
}

// What the row declares must hold: a place outside the row, out of order, or
// more columns than the table has ever had, and the table is not read.
TEST_F(TableThatLostAColumn, ARowWhosePlacesLeaveItIsStillRefused) {
    const auto rows = personRows();
    ASSERT_EQ(rows.size(), 3u);
    const auto [begin, end] = rows[1];
    // Null mask (one byte), number of variable columns, then their places from
    // the first: the deleted column's is the third.
    const qsizetype count = end - 1 - 2, deletedPlace = count - 6, endOfData = count - 8;
    const auto put16 = [](QByteArray& b, qsizetype at, int v) {
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>(v >> 8);
    };
    struct Case {
        const char* what;
        qsizetype at;
        int value;
    };
    // Lengths and places are relative to the row's start, so end - begin + 1 lies one past its
    // length. The last case overwrites the column count in the row's first two bytes: 4, where the
    // table has had three.
    const std::vector<Case> cases = {
        {"the deleted column's place beyond the row", deletedPlace, 0x0fff},
        {"the end of the data beyond the row", endOfData, static_cast<int>(end - begin + 1)},
        {"the deleted column's place before the one before it", deletedPlace, 2},
        {"more variable columns than the row has columns", count, 4},
        {"more columns than the table has had", begin, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one damage is tested at a time.
        QByteArray damaged = dropped;
        put16(damaged, c.at, c.value);
        ASSERT_TRUE(writeFile(path("damaged.mdb"), damaged));
        EXPECT_THROW(
            readPath(path("damaged.mdb"), {QStringLiteral("名前"), QStringLiteral("電話")}),
            JetError);
    }
}

}  // namespace
}  // namespace adr::test
