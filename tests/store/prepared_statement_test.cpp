/*
 * Checks that PreparedStatement treats values as Connection::query does, by running the same SQL
 * with the same list through both and comparing the columns as text. A statement is prepared once
 * on a connection, and each Run binds one list of values and steps through the rows.
 */
#include "store/prepared_statement.h"

#include <sqlite3.h>

#include "fixtures.h"
#include "store/connection.h"
#include "store/db_error.h"

namespace adr::test {
namespace {

class PreparedStatementTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        db = Connection::create(path(QStringLiteral("t.db")));
    }
    Connection db;
};

// A value binds as it would through the connection: same types, same Null.
TEST_F(PreparedStatementTest, BindsValuesAsTheConnectionDoes) {
    // 1LL << 40 is 1099511627776, too large for 32 bits, so a value cut to int would show. The
    // bool must arrive as an integer and the invalid QVariant as Null.
    const QVariantList values{
        QString("a'b"), 42, QVariant::fromValue<qlonglong>(1LL << 40), 1.5, true, QVariant()};
    const QString sql = QStringLiteral(
        "SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), "
        "typeof(?5), typeof(?6), ?1, ?3, ?4");
    QStringList viaConnection;
    {
        ResultSet r = db.query(sql, values);
        ASSERT_TRUE(r.next());
        for (int c = 0; c < 9; ++c) viaConnection << r.text(c);
    }
    EXPECT_EQ(viaConnection.join('|').toStdString(),
              "text|integer|integer|real|integer|null|a'b|1099511627776|1.5");
    PreparedStatement statement(db, sql);
    PreparedStatement::Run run(statement, values);
    ASSERT_TRUE(run.next());
    QStringList viaStatement;
    for (int c = 0; c < 9; ++c) viaStatement << run.text(c);
    EXPECT_EQ(viaStatement.join('|').toStdString(), viaConnection.join('|').toStdString());
}

// Too few or too many values is a fault of the caller, never a silent Null.
TEST_F(PreparedStatementTest, AWrongNumberOfValuesIsRefused) {
    PreparedStatement statement(db, QStringLiteral("SELECT ?, ?"));
    for (const QVariantList& values : {QVariantList{1}, QVariantList{1, 2, 3}}) {
        try {
            PreparedStatement::Run run(statement, values);
            ADD_FAILURE() << values.size() << " values were taken for two parameters";
        } catch (const DbError& e) {
            // The low byte of an extended SQLite code is its primary code, so either form passes.
            EXPECT_EQ(e.code() & 0xff, SQLITE_RANGE);
        }
    }
    // The same statement still works after two refused runs. Columns count from 0, so int64(1) is
    // the second value.
    PreparedStatement::Run run(statement, {1, 2});
    ASSERT_TRUE(run.next());
    EXPECT_EQ(run.int64(1), 2);
}

}  // namespace
}  // namespace adr::test
