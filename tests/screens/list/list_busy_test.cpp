#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>

#include "list_fixture.h"
#include "screens/entry/adr_ment.h"
#include "store/busy_wait.h"
#include "ui/busy_cursor.h"

namespace adr::test {
namespace {

constexpr int kTimeoutMs = 300;

// Another program holding the database file with BEGIN EXCLUSIVE: no one else
// reads or writes it until the holder lets go.
class FileHolder {
  public:
    explicit FileHolder(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db_, 0);
        ok_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileHolder() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool holds() const { return ok_; }

  private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

class BusyFile : public ListScreenTest {
  protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        clearPersons();
        addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("06"), QStringLiteral("東京"));
        screen()->ADR_DISP();
        grid()->setCurrentVisibleRow(0);
        QApplication::processEvents();
        setBusyTimeoutMs(kTimeoutMs);
        beginBusyAction();
        messages.clear();
    }
    void TearDown() override {
        setBusyTimeoutMs(Connection::TIMEOUT_MS);
        beginBusyAction();
        ListScreenTest::TearDown();
    }
    static AdrMent* openedEntry() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* e = qobject_cast<AdrMent*>(w); e && e->isVisible()) return e;
        return nullptr;
    }
    // Milliseconds a double-click on the current row takes.
    qint64 doubleClickRow() {
        QElapsedTimer t;
        t.start();
        emit grid()->gridDoubleClicked();
        return t.elapsed();
    }
};

// The grid's name and the entry's read both meet the locked file: one wait, then
// the entry opens for a name it could not read, and says so once.
TEST_F(BusyFile, ADoubleClickWaitsOnceForTheLockedFile) {
    FileHolder other(path(DB_FILE));
    ASSERT_TRUE(other.holds());
    const qint64 ms = doubleClickRow();
    EXPECT_GE(ms, kTimeoutMs - 20);
    EXPECT_LT(ms, kTimeoutMs * 3 / 2) << "waited more than once";
    AdrMent* entry = openedEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->storeButton()->isEnabled());
    EXPECT_FALSE(entry->deleteButton()->isEnabled());
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("読み込めませんでした")));
}

// The name comes from the row as the grid shows it and is set before the read:
// the entry screen names the entry it could not read, with phone and memo empty.
TEST_F(BusyFile, ALockedRowOpensTheEntryUnderTheNameTheRowShows) {
    grid()->grab();  // the row on view, as the user double-clicks it
    ASSERT_EQ(screen()->model()->heldName(0), QStringLiteral("ﾀﾅｶ"));
    FileHolder other(path(DB_FILE));
    ASSERT_TRUE(other.holds());
    const qint64 ms = doubleClickRow();
    EXPECT_LT(ms, kTimeoutMs * 3 / 2) << "waited more than once";
    AdrMent* entry = openedEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(SELECTED_NAME, QStringLiteral("ﾀﾅｶ"));
    EXPECT_EQ(entry->nameBox()->text(), QStringLiteral("ﾀﾅｶ"));
    EXPECT_EQ(entry->phoneBox()->text(), QString());
    EXPECT_EQ(entry->memoBox()->toPlainText(), QString());
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("読み込めませんでした")));
}

// The time-out is for each action: the next one waits again, and once the file is
// free an action reads at once.
TEST_F(BusyFile, EachActionHasItsOwnWait) {
    {
        FileHolder other(path(DB_FILE));
        ASSERT_TRUE(other.holds());
        doubleClickRow();
        QApplication::processEvents();
        ASSERT_NE(openedEntry(), nullptr);
        CLOSE_SCREEN(openedEntry());
        QApplication::processEvents();
        const qint64 again = doubleClickRow();
        EXPECT_GE(again, kTimeoutMs - 20) << "the second action gave up without waiting";
        QApplication::processEvents();
        CLOSE_SCREEN(openedEntry());
        QApplication::processEvents();
    }
    messages.clear();
    EXPECT_LT(doubleClickRow(), kTimeoutMs / 2);
    AdrMent* entry = openedEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->phoneBox()->text(), QStringLiteral("06"));
    EXPECT_TRUE(entry->storeButton()->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
}

// While a statement waits, the busy cursor shows; it goes when the wait gives up
// (a message follows) or, after a wait that ended well, when the event loop runs.
TEST_F(BusyFile, TheBusyCursorShowsWhileWaiting) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(busyWait(nullptr, 0), 1);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    setBusyTimeoutMs(0);
    EXPECT_EQ(busyWait(nullptr, 0), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Spent for this action: a later statement of it gives up at once.
    EXPECT_EQ(busyWait(nullptr, 0), 0);
    QApplication::processEvents();
    setBusyTimeoutMs(kTimeoutMs);
    EXPECT_EQ(busyWait(nullptr, 0), 1) << "the next action has no time-out of its own";
    QApplication::processEvents();
}

}  // namespace
}  // namespace adr::test
