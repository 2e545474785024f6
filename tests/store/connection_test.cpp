/*
 * Covers the database layer on a small table t: opening, binding values, reading rows, errors,
 * transactions and reuse of statements. SetUp creates the file once through Connection::create,
 * and the tests then reach it through open(), which never creates one. Failures are expected as
 * DbError, whose code holds SQLite's result code in its low byte. Several tests use a second
 * connection, because locks and changes show only from outside.
 */
#include "store/connection.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "fixtures.h"
#include "store/db_error.h"

namespace adr::test {
namespace {

class ConnectionTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // This connection ends with SetUp, so each test starts with no other connection on the
        // file.
        Connection db = Connection::create(path(QStringLiteral("t.db")));
        db.execute(QStringLiteral("CREATE TABLE t ( v TEXT, n TEXT )"));
    }
    // The connection string gives a bare file name, which has to lead to the same file that SetUp
    // made with path().
    static Connection open() { return Connection::open(QStringLiteral("Data Source=t.db")); }
};

TEST(DataSource, IsTakenFromTheConnectionString) {
    struct Case {
        const char* connect;
        const char* source;
    };
    // The key is found in any case and with spaces around it, and the value ends at the next
    // semicolon with its own spaces removed. Without the key the result is empty.
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Ado_個人.mdb;Persist Security Info=False",
         "Ado_個人.mdb"},
        {"data source = x.db ;Other=1", "x.db"},
        {"Data Source=個人.mdb", "個人.mdb"},
        {"Provider=x;Persist Security Info=False", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dataSource(QString::fromUtf8(c.connect)), QString::fromUtf8(c.source))
            << c.connect;
}

TEST_F(ConnectionTest, OpeningNeverCreatesAFile) {
    try {
        Connection::open(QStringLiteral("Data Source=missing.mdb"));
        ADD_FAILURE() << "a missing file opened";
    } catch (const DbError& e) {
        // SQLite's extended codes keep the primary code in the low eight bits. For example, 526 &
        // 0xff is 14, which is SQLITE_CANTOPEN.
        EXPECT_EQ(e.code() & 0xff, SQLITE_CANTOPEN);
        EXPECT_EQ(e.reason(), QStringLiteral("ファイルを開けません"));
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.mdb"))));
    // Listing the whole directory, hidden files included, shows that the attempt left no other
    // file behind either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"t.db"}));
}

TEST_F(ConnectionTest, ValuesReachStatementsAsParameters) {
    Connection db = open();
    // Pasted into a statement, this text would close the quote and start a second statement.
    // Passed as a parameter it is stored character for character.
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE t; --");
    db.execute(QStringLiteral("INSERT INTO t VALUES ( ?, ? )"), {hostile, QVariant()});
    // QString() is a null string to Qt, yet it has to be stored as an empty text; only a QVariant
    // without a value becomes Null.
    db.execute(QStringLiteral("INSERT INTO t VALUES ( ?, ? )"), {QString(), QStringLiteral("")});
    // The emoji takes two UTF-16 units and has to survive the way to UTF-8 and back. The number 42
    // goes into a TEXT column, so SQLite stores it as text.
    db.execute(QStringLiteral("INSERT INTO t VALUES ( ?, ? )"), {QStringLiteral("😀ｶﾞ\r\n"), 42});
    ResultSet r =
        db.query(QStringLiteral("SELECT v, n, typeof(v), typeof(n) FROM t ORDER BY rowid"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), hostile);
    EXPECT_TRUE(r.isNull(1)) << "an empty QVariant is Null";
    EXPECT_EQ(r.text(1), QString()) << "a Null reads as the empty text";
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(2), QStringLiteral("text")) << "an empty text is not Null";
    EXPECT_EQ(r.text(3), QStringLiteral("text"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), QStringLiteral("😀ｶﾞ\r\n"));
    EXPECT_EQ(r.text(QStringLiteral("N")), QStringLiteral("42")) << "column names in any case";
    EXPECT_FALSE(r.next());
    EXPECT_FALSE(r.next()) << "stays at the end";
}

TEST_F(ConnectionTest, FailuresAreDbErrors) {
    Connection db = open();
    struct Case {
        const char* sql;
        int params;
        int code;
    };
    // The last two cases pass too few and too many values. SQLite itself would treat an unbound
    // place as Null, so the count has to be checked before the statement runs.
    const Case cases[] = {
        {"SELEKT 1", 0, SQLITE_ERROR},
        {"SELECT * FROM nowhere", 0, SQLITE_ERROR},
        {"INSERT INTO t VALUES ( ?, ? )", 1, SQLITE_RANGE},
        {"INSERT INTO t VALUES ( 'a', 'b' )", 1, SQLITE_RANGE},
    };
    for (const Case& c : cases) {
        QVariantList params;
        for (int i = 0; i < c.params; ++i) params << QStringLiteral("x");
        try {
            db.execute(QString::fromUtf8(c.sql), params);
            ADD_FAILURE() << c.sql << " ran";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code() & 0xff, c.code) << c.sql << ": " << e.what();
            EXPECT_FALSE(e.reason().isEmpty());
        }
    }
    try {
        db.query(QStringLiteral("SELECT * FROM 設定"));
        ADD_FAILURE();
    } catch (const DbError& e) {
        // A missing table can be told apart from other errors that share the code SQLITE_ERROR.
        EXPECT_TRUE(e.isMissingTable()) << e.what();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"))
        << "nothing was stored by the refused statements";
    ResultSet r = db.query(QStringLiteral("SELECT v FROM t"));
    // An unknown column name is an error even though no row has been read, and it does not pass as
    // an empty text.
    EXPECT_THROW(r.text(QStringLiteral("nope")), DbError);
}

TEST_F(ConnectionTest, TransactionsRollBackUnlessCommitted) {
    Connection db = open();
    {
        // Leaving the block without commit() destroys t, and that undoes the insert.
        Transaction t(db);
        db.execute(QStringLiteral("INSERT INTO t VALUES ( 'gone', '' )"));
        EXPECT_TRUE(db.inTransaction());
    }
    EXPECT_FALSE(db.inTransaction());
    {
        Transaction t(db);
        db.execute(QStringLiteral("INSERT INTO t VALUES ( 'kept', '' )"));
        t.commit();
    }
    try {
        Transaction t(db);
        db.execute(QStringLiteral("INSERT INTO t VALUES ( 'half', '' )"));
        // The exception skips commit(), and unwinding destroys t, so the row 'half' stored just
        // before is undone as well.
        db.execute(QStringLiteral("INSERT INTO nowhere VALUES ( 1 )"));
        t.commit();
    } catch (const DbError&) {
    }
    // Of the three blocks only the second committed, so the list holds a single value.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(v) FROM t")), QStringLiteral("kept"));
}

TEST_F(ConnectionTest, DataVersionSeesOtherConnectionsWrite) {
    Connection watcher = open();
    const auto before = watcher.dataVersion();
    // Reading the version must not change it; otherwise a watcher would take its own look for a
    // write.
    EXPECT_EQ(watcher.dataVersion(), before);
    {
        Connection writer = open();
        writer.execute(QStringLiteral("INSERT INTO t VALUES ( 'x', '' )"));
    }
    EXPECT_NE(watcher.dataVersion(), before);
}

// execute() keeps its statements for the next run: a kept statement must hold
// no lock after it failed, must see a table made again, and must take new
// values each time.
TEST_F(ConnectionTest, AStatementRunAgainHoldsNothingAndSeesTheSchemaAsItIs) {
    Connection db = open();
    // The unique index lets an insert fail while it runs, after its values have been bound.
    db.execute(QStringLiteral("CREATE UNIQUE INDEX tv ON t ( v )"));
    const QString insert = QStringLiteral("INSERT INTO t ( v, n ) VALUES ( ?, ? )");
    db.execute(insert, {QStringLiteral("a"), QStringLiteral("1")});
    db.execute(insert, {QStringLiteral("b"), QStringLiteral("2")});
    // The two failures strike at different points: this one in running, on the duplicate a, and
    // the next in binding, with one value for two places. The kept statement has to be usable
    // after both.
    EXPECT_THROW(db.execute(insert, {QStringLiteral("a"), QStringLiteral("3")}), DbError);
    EXPECT_THROW(db.execute(insert, {QStringLiteral("only one")}), DbError);

    Connection other = open();
    {
        Transaction t(other);  // a write lock: nothing of the failed runs is held
        other.execute(QStringLiteral("INSERT INTO t VALUES ( 'c', '3' )"));
        t.commit();
    }
    // No a3 appears, so the refused insert left no row, and the other connection's c3 is visible
    // here.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(v || n) FROM t")),
              QStringLiteral("a1,b2,c3"));

    db.execute(QStringLiteral("DROP TABLE t"));
    // The columns come back in another order, with one more. Dropping the table also dropped its
    // unique index.
    db.execute(QStringLiteral("CREATE TABLE t ( n TEXT, v TEXT, w TEXT DEFAULT 'w' )"));
    db.execute(insert, {QStringLiteral("d"), QStringLiteral("4")});
    // The kept insert names its columns, so d has to reach v and 4 has to reach n. Had it written
    // by the old positions, this would read d4w.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT n || v || w FROM t")), QStringLiteral("4dw"));

    // Many different texts, more than are kept, still all run.
    for (int i = 0; i < 200; ++i)
        db.execute(QStringLiteral("INSERT INTO t ( n ) VALUES ( '%1' )").arg(i));
    // The 200 rows of the loop and the one inserted before it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("201"));
    db.close();
    // This statement ran before the close, and keeping it must not let it run afterwards.
    EXPECT_THROW(db.execute(insert, {QStringLiteral("5"), QStringLiteral("e")}), DbError);
}

TEST_F(ConnectionTest, ClosedConnectionRefusesWork) {
    Connection db = open();
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.execute(QStringLiteral("SELECT 1")), DbError);
    db.close();  // twice is harmless
}

TEST_F(ConnectionTest, AReadOnlyFileIsRefused) {
    // Root is not bound by permission bits, so for root the open would succeed and the test would
    // prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
    QFile::setPermissions(path(QStringLiteral("t.db")), QFile::ReadOwner);
    try {
        // SQLite falls back to read-only access when a file cannot be written, so Connection has
        // to notice this itself. The refusal is expected on opening, before any statement runs.
        open();
        ADD_FAILURE() << "opened for writing";
    } catch (const DbError& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("書き込みできません"));
    }
}

}  // namespace
}  // namespace adr::test
