/*
 * Drives PersonList against a real database file: its order, its positions, its extraction by
 * words and its reaction to changes made elsewhere. A test writes rows through a separate
 * connection, calls refresh() with a condition and then reads by position. refresh() returns true
 * when the list was built again and false when the one held still stands, and much of the file
 * rests on that answer. The last tests compare the threaded scan and keepInListOrder with plain
 * SQL, with text folding and with fixed results.
 */
#include "store/list/person_list.h"

#include <sqlite3.h>

#include <QDir>

#include "base/globals.h"
#include "person_list_fixture.h"
#include "store/connection.h"
#include "store/list/extraction_scan.h"
#include "store/list/list_condition.h"
#include "store/open_database.h"
#include "store/text_fold.h"

namespace adr::test {
namespace {

class PersonListTest : public PersonListFixture {
  protected:
    // Opens a connection of its own for each row, so to the list this is a change made by someone
    // else. The name is a QVariant so that a test can store NULL.
    void add(const QVariant& name, const QString& phone = {}, const QString& memo = {}) {
        Connection db = Connection::open(DB_CONNECT);
        db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                   {name, phone, memo});
    }
    // The box text only has to be non-blank for a condition to arise. The empty string put in
    // front fills element 0, which is not searched for.
    static ListCondition words(const QStringList& w,
                               const QString& join = QStringLiteral(" AND ")) {
        return extractionCondition(QStringLiteral("x"), QStringList{QString()} + w, join);
    }
    static QStringList names(PersonList& l) {
        QStringList out;
        for (std::int64_t p = 0; p < l.size(); ++p) out << l.name(p);
        return out;
    }
};

TEST_F(PersonListTest, ListsByTheJapaneseOrder) {
    for (const char* n : {"ﾀﾅｶ", "あおき", "Brown", "イトウ", "abe", "が", "か"})
        add(QString::fromUtf8(n));
    EXPECT_TRUE(list->refresh({}));
    // Letter case, kana type and half width do not decide the place: abe comes before Brown
    // although a capital B has the smaller code, and half-width ﾀﾅｶ stands among the others. か
    // still precedes its voiced form が.
    EXPECT_EQ(names(*list), QStringList({"abe", "Brown", "あおき", "イトウ", "か", "が", "ﾀﾅｶ"}));
    EXPECT_EQ(list->storedCount(), 7);
}

TEST_F(PersonListTest, RowsBeforeANameFollowTheCollation) {
    for (const char* n : {"アオキ", "イトウ", "イトウ二郎", "ｶﾄｳ", "さとう", "Smith"})
        add(QString::fromUtf8(n));
    ASSERT_TRUE(list->refresh({}));
    ASSERT_EQ(names(*list),
              QStringList({"Smith", "アオキ", "イトウ", "イトウ二郎", "ｶﾄｳ", "さとう"}));
    // k is the number of names that sort strictly before the typed text; an equal name does not
    // count. "イトウ一" gives 3, as Smith, アオキ and イトウ come before it and イトウ二郎 after. "SMITH" gives 0
    // because it equals Smith.
    struct Case {
        const char* typed;
        std::int64_t k;
    } cases[] = {
        {"", 0},       {"a", 0},      {"SMITH", 0}, {"ｽﾐｽ", 6},      {"ｱｵｷ", 1},
        {"あおき", 1}, {"いとう", 2}, {"ｲﾄｳ", 2},   {"イトウ一", 3}, {"かとう", 4},
        {"ガ", 4},     {"さ", 5},     {"ん", 6},    {"龍", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list->rowsBefore(QString::fromUtf8(c.typed)), c.k) << c.typed;
}

TEST_F(PersonListTest, ANullNameSortsFirstAndCountsAsBefore) {
    add(QString::fromUtf8("い"));
    add(QVariant());
    add(QString::fromUtf8("あ"));
    ASSERT_TRUE(list->refresh({}));
    EXPECT_EQ(list->size(), 3);
    EXPECT_TRUE(list->row(0).nameIsNull);
    // The row without a name counts too: it and あ come before い, which makes 2.
    EXPECT_EQ(list->rowsBefore(QString::fromUtf8("い")), 2);
    EXPECT_EQ(list->rowsBefore(QString::fromUtf8("あ")), 1);
}

TEST_F(PersonListTest, KeepsItsListUntilAnotherConnectionChangesTheFile) {
    add(QStringLiteral("b"));
    ASSERT_TRUE(list->refresh({}));
    // Same condition and no commit in between, so the list is kept and the answer is false.
    EXPECT_FALSE(list->refresh({}));
    EXPECT_EQ(list->storedCount(), 1);

    add(QStringLiteral("a"));
    EXPECT_TRUE(list->refresh({}));
    EXPECT_EQ(names(*list), QStringList({"a", "b"}));
    EXPECT_EQ(list->storedCount(), 2);

    // The order of the names stays as it was, but the phone shown would be stale, so this change
    // must lead to a new list as well.
    sql(QStringLiteral("UPDATE 個人2 SET 電話 = 'x' WHERE 名前 = 'a'"));
    EXPECT_TRUE(list->refresh({}));
    EXPECT_EQ(list->row(0).phone, QStringLiteral("x"));

    // Under an extraction too: the words are looked for again in the changed file.
    ASSERT_TRUE(list->refresh(words({"x"})));
    EXPECT_EQ(names(*list), QStringList({"a"}));
    EXPECT_FALSE(list->refresh(words({"x"})));
    // b did not match before and matches now, without having been inserted or renamed. Keeping the
    // old matches would miss it.
    sql(QStringLiteral("UPDATE 個人2 SET 電話 = 'x' WHERE 名前 = 'b'"));
    EXPECT_TRUE(list->refresh(words({"x"})));
    EXPECT_EQ(names(*list), QStringList({"a", "b"}));
    sql(QStringLiteral("DELETE FROM 個人2 WHERE 名前 = 'a'"));
    EXPECT_TRUE(list->refresh(words({"x"})));
    EXPECT_EQ(names(*list), QStringList({"b"}));
    // storedCount() is the number of rows in the table and not of those extracted. After the
    // deletion both happen to be 1.
    EXPECT_EQ(list->storedCount(), 1);
}

TEST_F(PersonListTest, AChangedConditionRebuildsAndTheEmptyOneBringsEveryoneBack) {
    add(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("red"));
    add(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("blue"));
    add(QStringLiteral("c"), QStringLiteral("3"), QStringLiteral("red blue"));
    ASSERT_TRUE(list->refresh(words({"red"})));
    EXPECT_EQ(names(*list), QStringList({"a", "c"}));
    // Two rows match, yet the stored count stays at three.
    EXPECT_EQ(list->storedCount(), 3);
    EXPECT_TRUE(list->refresh(words({"blue"})));
    EXPECT_EQ(names(*list), QStringList({"b", "c"}));
    EXPECT_TRUE(list->refresh(words({"red", "blue"})));
    EXPECT_EQ(names(*list), QStringList({"c"}));
    // The words are the same as before and only the joiner differs; that alone must rebuild the
    // list.
    EXPECT_TRUE(list->refresh(words({"red", "blue"}, QStringLiteral(" OR "))));
    EXPECT_EQ(names(*list), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(list->refresh({}));
    EXPECT_EQ(names(*list), QStringList({"a", "b", "c"}));
    EXPECT_FALSE(list->refresh({}));
}

TEST_F(PersonListTest, RowsBeforeCountsOnlyTheExtractedRows) {
    for (const char* n : {"a1", "a2", "b1", "b2", "c1"})
        add(QString::fromUtf8(n), {}, QStringLiteral("m"));
    sql(QStringLiteral("UPDATE 個人2 SET 内容 = 'hit' WHERE 名前 IN ('a2','b2','c1')"));
    ASSERT_TRUE(list->refresh(words({"hit"})));
    EXPECT_EQ(names(*list), QStringList({"a2", "b2", "c1"}));
    // Among the extracted rows only a2 comes before "b". Counted over the whole table the answer
    // would be 2, as a1 would be included.
    EXPECT_EQ(list->rowsBefore(QStringLiteral("b")), 1);
    EXPECT_EQ(list->rowsBefore(QStringLiteral("c1")), 2);
    EXPECT_EQ(list->rowsBefore(QStringLiteral("z")), 3);
}

TEST_F(PersonListTest, HoldsNoLockBetweenCalls) {
    for (int i = 0; i < 200; ++i) add(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')));
    ASSERT_TRUE(list->refresh({}));
    // These calls read a row, count names, run an extraction and ask for the total. A statement
    // left unfinished by one of them would keep its read lock on the file.
    list->row(5);
    list->rowsBefore(QStringLiteral("n100"));
    list->refresh(words({"n1"}));
    list->storedCount();
    // A writer that will not wait gets its exclusive lock at once.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path(DB_FILE)).constData(), &writer,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // With no waiting time, a lock still held shows as an error at once and is not hidden by a
    // retry.
    sqlite3_busy_timeout(writer, 0);
    EXPECT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; DELETE FROM 設定2 WHERE 0; COMMIT;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(writer);
    sqlite3_close(writer);
}

TEST_F(PersonListTest, AFailureKeepsThePreviousListAndTheNextRefreshTriesAgain) {
    add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    ASSERT_TRUE(list->refresh({}));
    // Renaming the table makes the next read fail while the file itself can still be opened.
    sql(QStringLiteral("ALTER TABLE 個人2 RENAME TO 退避"));
    EXPECT_THROW(list->refresh(words({"a"})), DbError);
    EXPECT_EQ(list->size(), 2);
    sql(QStringLiteral("ALTER TABLE 退避 RENAME TO 個人2"));
    add(QStringLiteral("c"));
    // The failed attempt must not be remembered as done. The table is back and has a new row, so
    // this refresh has to read again and report true.
    EXPECT_TRUE(list->refresh({}));
    EXPECT_EQ(names(*list), QStringList({"a", "b", "c"}));
}

TEST_F(PersonListTest, AMissingFileIsADbError) {
    // Constructed outside the try block: building the list must not throw, and the missing file
    // shows only when refresh() reads.
    PersonList missing(QStringLiteral("Data Source=nothing.mdb"), PERSON_TABLE);
    try {
        missing.refresh({});
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.reason().isEmpty());
    }
    EXPECT_EQ(missing.size(), 0);
}

// A list longer than the first rows read before the grid is painted: the rest
// comes from another thread, and the counts and positions are exact at once.
TEST_F(PersonListTest, ALongListIsExactBeforeAndAfterItsRestIsRead) {
    const int n = 2000;
    {
        Connection db = Connection::open(DB_CONNECT);
        // One transaction for the 2000 rows, which makes them a single commit instead of one for
        // each row.
        Transaction t(db);
        // Inserted against name order, so rowid order says nothing about the list.
        for (int i = n - 1; i >= 0; --i)
            db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                       {QStringLiteral("人%1").arg(i, 4, 10, QLatin1Char('0')), QString::number(i),
                        QString()});
        t.commit();
    }
    ASSERT_TRUE(list->refresh({}));
    EXPECT_EQ(list->size(), n);
    EXPECT_EQ(list->storedCount(), n);
    const std::vector<PersonRow> page = list->rows(0, 64);
    ASSERT_EQ(page.size(), 64u);
    EXPECT_EQ(page[63].name, QStringLiteral("人0063"));
    EXPECT_EQ(page[63].phone, QStringLiteral("63"));
    // The end is exclusive and is cut to the size of the list: of the range 1998 to 2005 only rows
    // 1998 and 1999 exist.
    EXPECT_EQ(list->rows(n - 2, n + 5).size(), 2u);
    // The names are numbered by position, so each one has exactly k names before it. The values
    // 511 to 513 probe around the 512th row, the others both ends and the middle.
    for (int k : {0, 1, 511, 512, 513, 1500, n - 1})
        EXPECT_EQ(list->rowsBefore(QStringLiteral("人%1").arg(k, 4, 10, QLatin1Char('0'))), k) << k;
    EXPECT_EQ(list->rowsBefore(QStringLiteral("龍")), n);
    QStringList expected;
    for (int i = 0; i < n; ++i) expected << QStringLiteral("人%1").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(names(*list), expected);
    // Fetching the rest of the rows is not a change of the file, so it must not cause a rebuild.
    EXPECT_FALSE(list->refresh({}));

    // Written by another connection: read again, first rows and rest alike.
    add(QStringLiteral("人0700a"));
    EXPECT_TRUE(list->refresh({}));
    EXPECT_EQ(list->size(), n + 1);
    // 人0700a sorts right after 人0700, which is at position 700. It lands at 701 and pushes the
    // later names back by one, so 人1999 moves to position 2000.
    EXPECT_EQ(list->name(701), QStringLiteral("人0700a"));
    EXPECT_EQ(list->name(n), QStringLiteral("人1999"));
    // An extraction straight after the refresh waits for the whole list.
    add(QStringLiteral("人9999"), QStringLiteral("hit"));
    ASSERT_TRUE(list->refresh(words({"hit"})));
    EXPECT_EQ(names(*list), QStringList({"人9999"}));
    EXPECT_EQ(list->storedCount(), n + 2);
}

// The threaded scan finds what one thread finds, in the same order, also with
// chunk edges falling anywhere and rowids far apart.
TEST_F(PersonListTest, ThreadedScanMatchesTheSingleScan) {
    {
        Connection db = Connection::open(DB_CONNECT);
        Transaction t(db);
        for (int i = 0; i < 3000; ++i) {
            // Rowids with gaps, a negative one and some far out.
            const qlonglong rowid = i == 0 ? -7 : i == 1 ? (qlonglong{1} << 40) : i * 3;
            // 7919 shares no factor with 3000, so the 3000 names are all different, and i = 1 gets
            // 1919. Rowid order thus says little about name order, and sorting by name leaves no
            // ties that could come out differently.
            db.execute(
                QStringLiteral("INSERT INTO 個人2 (rowid,名前,電話,内容) VALUES (?,?,?,?)"),
                {rowid, QStringLiteral("人%1").arg((i * 7919) % 3000, 4, 10, QLatin1Char('0')),
                 QString::number(i % 13),
                 i % 5 == 0 ? QStringLiteral("ﾒﾓ") : QStringLiteral("memo")});
        }
        t.commit();
    }
    Connection own = Connection::open(DB_CONNECT);
    const ListCondition c = words({"メモ", "7"}, QStringLiteral(" OR "));
    const RowidRange all{-7, qlonglong{1} << 40};
    // The run with one thread is the reference. Its result must be sorted by rowid and not be
    // empty, as two empty results would agree without proving anything.
    const std::vector<std::int64_t> single = scanMatches(own, DB_CONNECT, PERSON_TABLE, c, all, 1);
    ASSERT_FALSE(single.empty());
    EXPECT_TRUE(std::is_sorted(single.begin(), single.end()));
    for (int threads : {2, 3, 8})
        EXPECT_EQ(scanMatches(own, DB_CONNECT, PERSON_TABLE, c, all, threads), single);

    const std::vector<std::int64_t> full = [&] {
        std::vector<std::int64_t> v;
        ResultSet r = own.query(QStringLiteral("SELECT rowid FROM 個人2 ORDER BY 名前"));
        while (r.next()) v.push_back(r.int64(0));
        return v;
    }();
    std::vector<std::int64_t> expected;
    ResultSet r = own.query(
        QStringLiteral("SELECT rowid FROM 個人2 WHERE ") + c.sql + QStringLiteral(" ORDER BY 名前"),
        c.params);
    while (r.next()) expected.push_back(r.int64(0));
    r.close();
    // The scan returns matches by rowid and the list wants them by name. Filtering the full name
    // order by the matches must give what SQL gives with the condition and ORDER BY together.
    EXPECT_EQ(keepInListOrder(full, single), expected);
    // The same through the list itself.
    ASSERT_TRUE(list->refresh(c));
    ASSERT_EQ(list->size(), static_cast<std::int64_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list->rowidAt(static_cast<std::int64_t>(i)), expected[i]);
}

// Texts of one length that differ only inside, in every column, searched for
// several words at once: each row's answer must be its own, as folding each
// text on its own gives it.
TEST_F(PersonListTest, SeveralWordsOverLookalikeColumnsMatchRowByRow) {
    // Some pieces are the same text in another kana type or letter case, others differ only by a
    // voicing mark. "%_" and "__" would match far too much if they were taken as wildcards.
    const QStringList pieces{"ｱｲ", "あい", "ｶﾞｲ", "かい", "AB", "ab", "%_", "__"};
    int n = 0;
    // 8 times 8 pairs make 64 rows. The running number keeps the names distinct, and the memo
    // holds the pair in reverse order, so the columns look alike without being equal.
    for (const QString& a : pieces)
        for (const QString& b : pieces)
            add(QStringLiteral("%1%2%3").arg(a, b).arg(n++, 3, 10, QLatin1Char('0')), a + b, b + a);
    // Hides the helper of the same name, which is why the call below needs this->.
    const QStringList words{"あい", "ガイ", "%_"};
    ASSERT_TRUE(list->refresh(this->words(words, QStringLiteral(" OR "))));
    QStringList expected;
    ResultSet r = Connection::open(DB_CONNECT)
                      .query(QStringLiteral("SELECT 名前,電話,内容 FROM 個人2 ORDER BY 名前"));
    while (r.next()) {
        bool hit = false;
        // The expected answer is worked out the slow way: every text and word is folded afresh and
        // compared alone, with nothing carried over from one column or row to the next.
        for (const QString& w : words)
            for (int col = 0; col < 3; ++col)
                hit = hit || containsFolded(foldText(r.text(col)), foldText(w));
        if (hit) expected << r.text(0);
    }
    EXPECT_EQ(names(*list), expected);
    // Some rows must match and some must not; a search that took everything or nothing would
    // otherwise go unnoticed.
    EXPECT_LT(expected.size(), n);
    EXPECT_GT(expected.size(), 0);
}

TEST(KeepInListOrder, KeepsListOrderWithDenseAndSparseRowids) {
    const std::vector<std::int64_t> list{5, 3, 9, 1, 7};
    // The matches come in ascending order and leave in list order: 1, 5, 9 become 5, 9, 1, as 5
    // stands first in the list and 1 after 9.
    EXPECT_EQ(keepInListOrder(list, {1, 5, 9}), (std::vector<std::int64_t>{5, 9, 1}));
    EXPECT_EQ(keepInListOrder(list, {}), std::vector<std::int64_t>{});
    // 4 and 6 lie between rowids of the list without being in it, so they must be dropped and not
    // matched to a neighbour.
    EXPECT_EQ(keepInListOrder(list, {4, 6}), std::vector<std::int64_t>{});
    // From -2^62 to 2^62 the distance is 2^63, one more than a signed 64-bit number can hold. A
    // lookup sized by the span of the rowids could not work here.
    const std::int64_t far = std::int64_t{1} << 62;
    const std::vector<std::int64_t> sparse{far, -far, 3, 0};
    EXPECT_EQ(keepInListOrder(sparse, {-far, 0, far}), (std::vector<std::int64_t>{far, -far, 0}));
}

}  // namespace
}  // namespace adr::test
