#include "store/list/first_list_read.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/globals.h"
#include "person_list_fixture.h"
#include "store/connection.h"
#include "store/list/person_list.h"

namespace adr::test {
namespace {

class FirstListReadTest : public PersonListFixture {
  protected:
    void TearDown() override {
        dropFirstListRead();
        PersonListFixture::TearDown();
    }
    // `n` names inserted against name order, so rowid order says nothing of the list.
    void fill(int n) {
        Connection db = Connection::open(DB_CONNECT);
        Transaction t(db);
        for (int i = n - 1; i >= 0; --i)
            db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話) VALUES (?,?)"),
                       {nameOf(i), QString::number(i)});
        t.commit();
    }
    static QString nameOf(int i) { return QStringLiteral("人%1").arg(i, 4, 10, QLatin1Char('0')); }
    static void begin() { beginFirstListRead(DB_CONNECT, PERSON_TABLE, PersonList::HEAD_ROWS); }
    // A list built on whatever was read first, as the list screen builds it.
    static std::unique_ptr<PersonList> newList() {
        return std::make_unique<PersonList>(DB_CONNECT, PERSON_TABLE);
    }
    static void expectWholeList(PersonList& l, int n) {
        EXPECT_EQ(l.size(), n);
        EXPECT_EQ(l.storedCount(), n);
        EXPECT_FALSE(l.refresh({}));
        if (n == 0) return;
        for (int p : {0, n / 2, n - 1}) EXPECT_EQ(l.name(p), nameOf(p)) << p;
        EXPECT_EQ(l.rowsBefore(nameOf(n - 1)), n - 1);
    }
};

// Around the rows read before the paint: a list that is all head, one that just
// is, and one whose rest is read on a thread.
TEST_F(FirstListReadTest, TheListTakenOverIsTheListReadItself) {
    int filled = 0;
    for (const int n : {0, 3, static_cast<int>(PersonList::HEAD_ROWS),
                        static_cast<int>(PersonList::HEAD_ROWS) + 1, 1500}) {
        SCOPED_TRACE(n);
        sql(QStringLiteral("DELETE FROM 個人2"));
        filled = n;
        fill(filled);
        begin();
        std::unique_ptr<PersonList> l = newList();
        ASSERT_TRUE(l->refresh({}));
        expectWholeList(*l, filled);
        // It was taken: nothing is left for the next list.
        EXPECT_FALSE(takeFirstListRead(DB_CONNECT, PERSON_TABLE, PersonList::HEAD_ROWS));
    }
}

TEST_F(FirstListReadTest, ReadsTheCountAndTheFirstRowsInNameOrder) {
    fill(700);
    begin();
    std::optional<FirstListRead> r =
        takeFirstListRead(DB_CONNECT, PERSON_TABLE, PersonList::HEAD_ROWS);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->count, 700);
    ASSERT_EQ(r->head.size(), static_cast<size_t>(PersonList::HEAD_ROWS));
    ResultSet names = r->connection.query(QStringLiteral("SELECT 名前 FROM 個人2 WHERE rowid = ?"),
                                          {QVariant::fromValue<qlonglong>(r->head[511])});
    ASSERT_TRUE(names.next());
    EXPECT_EQ(names.text(0), nameOf(511));
    EXPECT_FALSE(r->connection.inTransaction());
}

// A commit between the first read and the list's refresh: the list reads itself.
TEST_F(FirstListReadTest, ACommitBetweenReadAndRefreshSendsTheListBackToReading) {
    for (const int n : {40, 900}) {
        SCOPED_TRACE(n);
        sql(QStringLiteral("DELETE FROM 個人2"));
        fill(n);
        begin();
        // Time enough for a few rows to be read; the change comes after.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sql(QStringLiteral("INSERT INTO 個人2 (名前) VALUES ('人0000a')"));
        std::unique_ptr<PersonList> l = newList();
        ASSERT_TRUE(l->refresh({}));
        EXPECT_EQ(l->size(), n + 1);
        EXPECT_EQ(l->storedCount(), n + 1);
        EXPECT_EQ(l->name(1), QStringLiteral("人0000a"));
        EXPECT_EQ(l->name(n), nameOf(n - 1));
    }
}

TEST_F(FirstListReadTest, AReadForAnotherFileOrTableIsNotTaken) {
    fill(5);
    begin();
    EXPECT_FALSE(takeFirstListRead(DB_CONNECT, QStringLiteral("設定"), PersonList::HEAD_ROWS));
    begin();
    EXPECT_FALSE(takeFirstListRead(QStringLiteral("Data Source=other.MDB"), PERSON_TABLE,
                                   PersonList::HEAD_ROWS));
    begin();
    EXPECT_FALSE(takeFirstListRead(DB_CONNECT, PERSON_TABLE, 7));
}

// Never a wait on the thread: a file another connection writes to, or none at
// all, gives no read, and the list reads for itself.
TEST_F(FirstListReadTest, ALockedOrMissingFileGivesNoRead) {
    fill(5);
    {
        Connection writer = Connection::open(DB_CONNECT);
        writer.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        QElapsedTimer t;
        t.start();
        begin();
        EXPECT_FALSE(takeFirstListRead(DB_CONNECT, PERSON_TABLE, PersonList::HEAD_ROWS));
        EXPECT_LT(t.elapsed(), Connection::TIMEOUT_MS / 2);
        writer.rollback();
    }
    std::unique_ptr<PersonList> l = newList();
    ASSERT_TRUE(l->refresh({}));
    expectWholeList(*l, 5);

    beginFirstListRead(QStringLiteral("Data Source=missing.MDB"), PERSON_TABLE,
                       PersonList::HEAD_ROWS);
    EXPECT_FALSE(takeFirstListRead(QStringLiteral("Data Source=missing.MDB"), PERSON_TABLE,
                                   PersonList::HEAD_ROWS));
}

// The start's checks may put another file in the place of the one read.
TEST_F(FirstListReadTest, AFileReplacedAfterTheReadIsNotTaken) {
    fill(600);
    const QString file = QDir::current().filePath(DB_FILE);
    const QString copy = QDir::current().filePath(QStringLiteral("copy.MDB"));
    ASSERT_TRUE(QFile::copy(file, copy));
    {
        Connection other = Connection::open(QStringLiteral("Data Source=copy.MDB"));
        other.execute(QStringLiteral("DELETE FROM 個人2 WHERE 名前 > '人0009'"));
    }
    begin();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()),
              0);
    std::unique_ptr<PersonList> l = newList();
    ASSERT_TRUE(l->refresh({}));
    expectWholeList(*l, 10);
}

// The connection handed over waits for locks like any other of the list.
TEST_F(FirstListReadTest, TheConnectionTakenOverWaitsForLocks) {
    fill(3);
    begin();
    std::optional<FirstListRead> r =
        takeFirstListRead(DB_CONNECT, PERSON_TABLE, PersonList::HEAD_ROWS);
    ASSERT_TRUE(r);
    Connection writer = Connection::open(DB_CONNECT);
    writer.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    std::thread release([&writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        writer.rollback();
    });
    EXPECT_EQ(r->connection.scalar(QStringLiteral("SELECT count(*) FROM 個人2")),
              QStringLiteral("3"));
    release.join();
}

}  // namespace
}  // namespace adr::test
