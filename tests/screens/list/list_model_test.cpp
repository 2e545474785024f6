#include "screens/list/list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "base/globals.h"
#include "person_list_fixture.h"
#include "store/connection.h"
#include "store/open_database.h"

namespace adr::test {
namespace {

// Qt's model tester checks, on every call and every signal, that the model keeps
// the rules views rely on (counts, indexes, parents, data roles, reset order).
class ListModelTest : public PersonListFixture {
  protected:
    void add(int count, int from = 0) {
        Connection db = Connection::open(DB_CONNECT);
        Transaction t(db);
        for (int i = from; i < from + count; ++i)
            db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                       {QStringLiteral("名前%1").arg(i, 5, 10, QLatin1Char('0')),
                        QStringLiteral("03-%1").arg(i), QStringLiteral("一行目\r\n二行目")});
        t.commit();
    }
    // Reads every cell in every role, as a view would.
    static void readAll(const PersonListModel& model) {
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole,
                                 Qt::TextAlignmentRole, Qt::FontRole})
                    (void)model.data(model.index(r, c), role);
    }
};

TEST_F(ListModelTest, KeepsTheModelRulesThroughReadsAndRebuilds) {
    // More rows than the page cache holds, so pages are dropped and read again.
    const int rows = PersonListModel::PAGE_ROWS * static_cast<int>(PersonListModel::MAX_PAGES) + 10;
    add(rows);
    ASSERT_TRUE(list->refresh({}));
    PersonListModel model(*list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("名前00000"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(),
              gridText(QStringLiteral("一行目\r\n二行目")));
    readAll(model);
    EXPECT_LE(model.cachedPages(), PersonListModel::MAX_PAGES);

    // The list shrinks to nothing and grows again under the model.
    sql(QStringLiteral("DELETE FROM 個人2"));
    list->refresh({});
    model.listChanged();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());

    add(3, 7);
    list->refresh({});
    model.listChanged();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(),
              QStringLiteral("名前00009"));
    readAll(model);
}

// Rows held back come in as a reset of the same list; a list no longer than
// the rows asked for holds nothing back.
TEST_F(ListModelTest, HoldsRowsBackUntilAsked) {
    add(40);
    ASSERT_TRUE(list->refresh({}));
    PersonListModel model(*list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const int firstRows : {40, 41, -1}) {
        model.listChanged(firstRows);
        EXPECT_FALSE(model.holdsRowsBack()) << firstRows;
        EXPECT_EQ(model.rowCount(), 40) << firstRows;
    }

    model.listChanged(16);
    ASSERT_TRUE(model.holdsRowsBack());
    EXPECT_EQ(model.rowCount(), 16);
    EXPECT_EQ(model.listRows(), 40);
    EXPECT_FALSE(model.index(16, 0).isValid());
    EXPECT_EQ(model.data(model.index(15, 0), Qt::DisplayRole).toString(),
              QStringLiteral("名前00015"));
    readAll(model);
    const size_t pagesRead = model.cachedPages();

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.showAllRows();
    ASSERT_EQ(reset.size(), 1);
    EXPECT_FALSE(model.holdsRowsBack());
    EXPECT_EQ(model.rowCount(), 40);
    EXPECT_EQ(model.cachedPages(), pagesRead) << "the rows read are kept";
    EXPECT_EQ(model.data(model.index(39, 0), Qt::DisplayRole).toString(),
              QStringLiteral("名前00039"));
    model.showAllRows();
    EXPECT_EQ(reset.size(), 1) << "nothing more to show";
    readAll(model);

    // Held back, then rebuilt without: every row at once.
    model.listChanged(16);
    model.listChanged();
    EXPECT_FALSE(model.holdsRowsBack());
    EXPECT_EQ(model.rowCount(), 40);
}

}  // namespace
}  // namespace adr::test
