#include <QAbstractEventDispatcher>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "list_fixture.h"
#include "store/list/person_list.h"

namespace adr::test {
namespace {

// A list longer than the first read: the grid takes its first rows for the
// first picture and the others once it has been painted, or at the first
// input. Neither the picture nor what the user can do may show it.
class ListFirstRows : public ListScreenTest {
  protected:
    static constexpr int kRows = static_cast<int>(PersonList::HEAD_ROWS) + 188;

    static QString name(int i) { return QStringLiteral("ﾃｽﾄ%1").arg(i, 4, 10, QLatin1Char('0')); }

    void SetUp() override {
        ListScreenTest::SetUp();
        clearPersons();
        Connection db = Connection::open(DB_CONNECT);
        Transaction t(db);
        for (int i = 0; i < kRows; ++i)
            db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                       {name(i), QStringLiteral("03-%1").arg(i), QStringLiteral("メモ%1").arg(i)});
        t.commit();
        // Built again, as at the start.
        UNLOAD_ADR_LIST();
        SHOW_ADR_LIST();
        ASSERT_NE(screen(), nullptr);
    }

    PersonListModel* model() const { return screen()->model(); }

    struct Bar {
        int maximum, pageStep, value;
        bool operator==(const Bar&) const = default;
    };
    Bar bar() const {
        const QScrollBar* b = grid()->verticalScrollBar();
        return {b->maximum(), b->pageStep(), b->value()};
    }

    // Runs the event loop as the program does, until it would wait for input.
    void idle() {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST_F(ListFirstRows, TheFirstPictureIsTheWholeListsAndTheRestComesWhenIdle) {
    ASSERT_TRUE(model()->holdsRowsBack());
    EXPECT_EQ(model()->rowCount(), PersonList::HEAD_ROWS);
    EXPECT_EQ(model()->listRows(), kRows);
    EXPECT_EQ(caption(), QStringLiteral("個人管理<%1/%1人>").arg(kRows));
    // The scroll bar stands for the whole list from the start.
    const int capacity = grid()->rowCapacity();
    ASSERT_GT(capacity, 5);
    EXPECT_EQ(bar(), (Bar{kRows - capacity, capacity, 0}));
    // A row the program made current stays so.
    grid()->setCurrentVisibleRow(3);
    const QImage first = ADR_MAIN_FORM()->grab().toImage();
    ASSERT_TRUE(model()->holdsRowsBack()) << "a paint alone takes no rows";

    QSignalSpy reset(model(), &QAbstractItemModel::modelReset);
    idle();
    ASSERT_EQ(reset.size(), 1) << "the rest comes at once";
    EXPECT_FALSE(model()->holdsRowsBack());
    EXPECT_EQ(model()->rowCount(), kRows);
    EXPECT_EQ(grid()->verticalHeader()->count(), kRows);
    EXPECT_EQ(bar(), (Bar{kRows - capacity, capacity, 0}));
    EXPECT_EQ(currentRow(), 3);
    EXPECT_EQ(grid()->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(grid()->selectionModel()->isRowSelected(3, {}));
    EXPECT_TRUE(ADR_MAIN_FORM()->grab().toImage() == first);
    // The last row is there, with its texts.
    EXPECT_EQ(model()->index(kRows - 1, 0).data().toString(), name(kRows - 1));
    EXPECT_EQ(model()->index(kRows - 1, 2).data().toString(),
              QStringLiteral("メモ%1").arg(kRows - 1));
}

// Whatever reaches the grid before the rest has come finds the whole list.
TEST_F(ListFirstRows, InputBeforeTheRestFindsTheWholeList) {
    QApplication::processEvents();  // painted, not idle yet
    struct Case {
        const char* what;
        std::function<void()> act;
        int currentRow;  // -1: unchanged
    };
    const Case cases[] = {
        {"End in the grid", [this] { QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier); },
         kRows - 1},
        {"a press on the scroll bar",
         [this] {
             QScrollBar* b = grid()->verticalScrollBar();
             QTest::mousePress(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() - 20));
             QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() - 20));
         },
         -1},
        {"the wheel over the rows",
         [this] {
             const QPointF at(grid()->viewport()->rect().center());
             QWheelEvent wheel(at, grid()->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(grid()->viewport(), &wheel);
         },
         -1},
        {"a typed name past the first rows", [this] { typeName(name(kRows - 10)); }, kRows - 10},
    };
    for (const Case& c : cases) {
        UNLOAD_ADR_LIST();
        SHOW_ADR_LIST();
        QApplication::processEvents();
        ASSERT_TRUE(model()->holdsRowsBack()) << c.what;
        const int capacity = grid()->rowCapacity();
        c.act();
        EXPECT_FALSE(model()->holdsRowsBack()) << c.what;
        EXPECT_EQ(model()->rowCount(), kRows) << c.what;
        EXPECT_EQ(grid()->verticalScrollBar()->maximum(), kRows - capacity) << c.what;
        if (c.currentRow >= 0) {
            EXPECT_EQ(currentRow(), c.currentRow) << c.what;
            EXPECT_EQ(currentName(), name(c.currentRow)) << c.what;
        }
    }
}

// Rebuilt over a list longer than the first rows while the rest is held back:
// an extraction and a name search start from a list of every row.
TEST_F(ListFirstRows, AnExtractionShowsEveryRow) {
    extract(QStringLiteral("ﾃｽﾄ"));
    EXPECT_FALSE(model()->holdsRowsBack());
    EXPECT_EQ(model()->rowCount(), kRows);
}

}  // namespace
}  // namespace adr::test
