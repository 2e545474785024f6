/*
 * Checks how the frame window keeps its outer geometry in table 設定2 of the database file: read at
 * start, written at close, in units of 15 to the pixel. Most tests use the Frame fixture, which
 * starts the program in this process, changes the stored row, the file or the window, closes the
 * frame and reads the row back with SQL. Messages and program ends are recorded meanwhile, so a
 * test can also tell whether a run went on or stopped. The last geometry test instead runs a
 * separate executable on a headless Wayland compositor that it starts itself. Captions, child
 * windows and window keys are checked on the same fixture.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <functional>

#include "app/screens.h"
#include "base/globals.h"
#include "fixtures.h"
#include "store/connection.h"
#include "ui/child_screen.h"
#include "ui/twips.h"
#include "version.h"

namespace adr::test {
namespace {

// The row a new table holds, as storedRow() prints it: left, top, width, height. 9840 / 15 by 7350
// / 15 gives a frame of 656 by 490 pixels at the top left corner.
const QString kDefaultRow = QStringLiteral("0,0,9840,7350");

class Frame : public ProgramTest {
  protected:
    // When the start ends the program there may be no frame, or only a hidden one, so tests that
    // go on to use it assert on the result first.
    AdrMain* start() {
        startProgram();
        return ADR_MAIN_FORM();
    }
    // Starts again on the file as it is, like the next run of the program.
    AdrMain* restart() {
        // The old windows go first, so anything their removal reports is cleared with the rest and
        // cannot be taken for the new run's. They are dropped without close(), which leaves the
        // stored row as the test set it.
        DISCARD_WINDOWS();
        messages.clear();
        resetProgramEnded();
        // The count is per run: a later expectation of 1 means that this run ended the program
        // exactly once.
        ended.count = 0;
        return start();
    }
    QString storedRow() {
        // Columns are joined by commas and rows by a bar, so one string compares the whole table:
        // two rows read like "450,300,9840,7350|1,2,3,4".
        const QStringList rows = column(QStringLiteral(
            "SELECT S_LEFT || ',' || S_TOP || ',' || WIDTH || ',' || HEIGHT FROM 設定2"));
        return rows.join(QLatin1Char('|'));
    }
    void setStored(const QString& left, const QString& top, const QString& width,
                   const QString& height) {
        Connection db = Connection::open(DB_CONNECT);
        // There is no WHERE, so every row gets the values. They are passed as strings, which lets
        // a test store text that is no number, such as "abc".
        db.execute(QStringLiteral("UPDATE 設定2 SET S_LEFT = ?, S_TOP = ?, WIDTH = ?, HEIGHT = ?"),
                   {left, top, width, height});
    }
    static QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }
    // The frame's outer edges, title bar and borders included: what is stored.
    static QRect outer(const AdrMain* frame) { return frame->frameGeometry(); }
    // Turns pixels into the stored units, in the column order of storedRow(): a corner at 100, 50
    // becomes "1500,750".
    static QString asStored(const QRect& r) {
        return QStringLiteral("%1,%2,%3,%4")
            .arg(r.x() * 15)
            .arg(r.y() * 15)
            .arg(r.width() * 15)
            .arg(r.height() * 15);
    }
};

TEST(VersionCaption, ShowsMajorThenTwoDigitsOfMinorAndRevision) {
    struct Case {
        int major, minor, revision;
        const char* caption;
    };
    // Minor and revision are reduced to their last two digits and padded with zeros, while the
    // major number is left whole: 1, 100, 7 gives 1, 00, 07, and 3, 123, 4567 gives 3, 23, 67.
    const Case cases[] = {
        {2000, 3, 20, "個人情報 V20000320"}, {1, 0, 0, "個人情報 V10000"},
        {1, 2, 3, "個人情報 V10203"},        {1, 99, 99, "個人情報 V19999"},
        {1, 100, 7, "個人情報 V10007"},      {3, 123, 4567, "個人情報 V32367"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionCaption(QStringLiteral("個人情報"), c.major, c.minor, c.revision),
                  QString::fromUtf8(c.caption));
}

TEST_F(Frame, CaptionCarriesTheProgramVersion) {
    AdrMain* frame = start();
    ASSERT_NE(frame, nullptr);
    // Built from the version numbers by the same two-digit rule, so the test holds when the
    // version changes.
    const QString expected = QStringLiteral("個人情報 V%1%2%3")
                                 .arg(VERSION_MAJOR)
                                 .arg(VERSION_MINOR % 100, 2, 10, QLatin1Char('0'))
                                 .arg(VERSION_REVISION % 100, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(frame->baseCaption(), expected);
    // Only the start is compared, because the caption of an open child screen follows in brackets.
    EXPECT_TRUE(frame->windowTitle().startsWith(expected)) << frame->windowTitle().toStdString();
}

TEST_F(Frame, NewDatabaseOpensAtTheStartingGeometry) {
    AdrMain* frame = start();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // The stored size is that of the outer edges, so 656 by 490 includes the title bar and
    // borders.
    EXPECT_EQ(outer(frame), QRect(0, 0, 9840 / 15, 7350 / 15));
    EXPECT_EQ(ended.count, 0);
}

TEST_F(Frame, ClosingStoresTheGeometryAndEndsTheProgram) {
    AdrMain* frame = start();
    ASSERT_NE(frame, nullptr);
    frame->move(100, 50);
    frame->resize(700, 500);
    // Lets the move and resize take effect before the geometry is read as the expected value.
    QApplication::processEvents();
    const QRect closedAt = outer(frame);
    ASSERT_EQ(closedAt.topLeft(), QPoint(100, 50));
    // resize() sets the inner size, so the outer width must come out larger. On a platform without
    // borders the two would be equal, and storing the wrong one would go unnoticed.
    ASSERT_GT(closedAt.width(), frame->width()) << "the platform draws no frame";
    messages.clear();
    frame->close();
    EXPECT_EQ(ended.count, 1);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(storedRow(), asStored(closedAt));

    // It reopens where it was closed, outer edges and all, however often.
    for (int run = 0; run < 3; ++run) {
        // Storing one kind of size and restoring the other would add or lose the borders on each
        // run, so repeated runs make such a drift visible.
        SCOPED_TRACE(run);
        frame = restart();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(outer(frame), closedAt);
        frame->close();
        EXPECT_EQ(storedRow(), asStored(closedAt));
    }
}

// A stored size below the frame's smallest opens at the smallest, with its corner
// where it was stored: no run moves it.
TEST_F(Frame, ASizeBelowTheSmallestOpensAtTheStoredCornerEveryTime) {
    ASSERT_NE(start(), nullptr);
    // The corner is 100, 100 in pixels and the size 100 by 50, too small for the frame.
    setStored("1500", "1500", "1500", "750");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        AdrMain* frame = restart();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(outer(frame).topLeft(), QPoint(100, 100));
        EXPECT_GE(outer(frame).width(), 100);
        frame->close();
        // The size is left out of the comparison, since the frame closes with its smallest size
        // and not with the one set above.
        EXPECT_TRUE(storedRow().startsWith(QStringLiteral("1500,1500,")))
            << storedRow().toStdString();
    }
}

TEST_F(Frame, OnlyRowsWithAMessageTextReceiveTheGeometry) {
    start();
    // The added row names only these six columns and so has no message text. Closing writes 30 *
    // 15 = 450 and 20 * 15 = 300 to the first row, and this one must still read 1,2,3,4.
    sql(
        QStringLiteral("INSERT INTO 設定2 ( PW,S_LEFT,S_TOP,WIDTH,HEIGHT,SCHEDULE ) "
                       "VALUES ( '1','1','2','3','4','0' )"));
    ADR_MAIN_FORM()->move(30, 20);
    QApplication::processEvents();
    ADR_MAIN_FORM()->close();
    EXPECT_EQ(storedRow(), QStringLiteral("450,300,9840,7350|1,2,3,4"));
}

TEST_F(Frame, StoredGeometryIsReadAndKeptOnTheScreen) {
    ASSERT_NE(start(), nullptr);
    const int sw = screen().width(), sh = screen().height();
    // Two different areas matter here: the corner is checked against the primary screen, while the
    // size is limited by the whole desktop across all screens.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const int dw = desktop.width(), dh = desktop.height();
    const QString screenW = QString::number(sw * 15), screenH = QString::number(sh * 15);
    struct Case {
        QString left, top, width, height;
        QPoint pos;
        QSize size;
    };
    // Left and top are judged separately: a left of -15 becomes 0 while the top of 750 still gives
    // 50. A corner exactly at the screen's edge is kept, and one pixel (15 units) further falls
    // back to 0. Numbers are read from the front of the text, with spaces and exponents accepted,
    // so "7.5e2" is 750 and "750 twips" is too; 9000.4 gives 600 pixels.
    const Case cases[] = {
        {"1500", "750", "9000", "6000", {100, 50}, {600, 400}},
        {" 1500 ", "7.5e2", "9000.4", "6000", {100, 50}, {600, 400}},
        {"-15", "750", "9840", "7350", {0, 50}, {656, 490}},  // negative left
        {"1500", "-1", "9840", "7350", {100, 0}, {656, 490}},
        {screenW, screenH, "9840", "7350", {sw, sh}, {656, 490}},  // at the edge stays
        {QString::number(sw * 15 + 15),
         QString::number(sh * 15 + 15),
         "9840",
         "7350",
         {0, 0},
         {656, 490}},
        {"0",
         "0",
         QString::number(sw * 30),
         QString::number(sh * 30),
         {0, 0},
         {sw * 2, sh * 2}},                               // not limited
        {"abc", "", "9840", "7350", {0, 0}, {656, 490}},  // not a number: 0
        // far beyond any desktop: damage, held to four desktops
        {"0", "0", "1e9", "1e300", {0, 0}, {dw * 4, dh * 4}},
        {"1500x", "750 twips", "9000abc", "6000", {100, 50}, {600, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.left + "/" + c.top + "/" + c.width + "/" + c.height).toStdString());
        setStored(c.left, c.top, c.width, c.height);
        AdrMain* frame = restart();
        ASSERT_NE(frame, nullptr);
        // Values that had to be corrected are corrected silently, and the start goes on.
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(outer(frame), QRect(c.pos, c.size));
    }
}

TEST_F(Frame, AMaximisedFrameStoresItsNormalGeometry) {
    AdrMain* frame = start();
    ASSERT_NE(frame, nullptr);
    frame->move(60, 45);
    frame->resize(600, 420);
    QApplication::processEvents();
    // Taken before maximising, because this is the geometry the close has to store.
    const QRect normal = outer(frame);
    ASSERT_EQ(normal.topLeft(), QPoint(60, 45));
    frame->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(frame->isMaximized());
    // Without a real change of size the test would pass even if the maximised geometry were
    // stored.
    ASSERT_NE(frame->size(), QSize(600, 420)) << "the platform did not maximise";
    frame->close();
    EXPECT_EQ(storedRow(), asStored(normal));
}

TEST_F(Frame, AMissingWindowTableIsRecreated) {
    ASSERT_NE(start(), nullptr);
    // These values differ from the defaults, so finding the defaults afterwards proves that the
    // row was made anew.
    setStored("1500", "750", "9000", "6000");
    sql(QStringLiteral("DROP TABLE 設定2"));
    AdrMain* frame = restart();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("設定2がありません､新規作成します")}));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(outer(frame), QRect(0, 0, 656, 490));
    // The row is there straight after the start, before any close could have written it.
    EXPECT_EQ(storedRow(), kDefaultRow);
    EXPECT_NE(ADR_LIST_FORM(), nullptr) << "the start goes on to the list";
}

TEST_F(Frame, AWindowTableWithoutItsRowEndsTheProgram) {
    ASSERT_NE(start(), nullptr);
    sql(QStringLiteral("DELETE FROM 設定2"));
    AdrMain* frame = restart();
    EXPECT_EQ(messages.texts(),
              QStringList({QStringLiteral("設定2ﾚｺｰﾄﾞがないため処理を続行できません")}));
    EXPECT_EQ(ended.count, 1);
    // Both outcomes are accepted: no frame at all, or one that was never put on view.
    EXPECT_TRUE(frame == nullptr || !frame->isVisible());
    EXPECT_EQ(ADR_LIST_FORM(), nullptr) << "nothing runs after the end";
}

TEST_F(Frame, AWindowTableWithoutItsColumnsIsRefusedAtStartWithNothingWritten) {
    // Re-creating it would fail on the table that is there.
    ASSERT_NE(start(), nullptr);
    sql(QStringLiteral("DROP TABLE 設定2"));
    // The table exists but lacks the geometry columns, which is a different case from a missing
    // table and gets a different message.
    sql(QStringLiteral("CREATE TABLE 設定2 ( PW TEXT )"));
    // The whole file is compared byte by byte afterwards, so any write during the refused start
    // would show, whichever table it touched.
    const QByteArray before = fileBytes(path(QStringLiteral("ADO_個人.MDB")));
    restart();
    EXPECT_EQ(messages.texts(),
              QStringList({QStringLiteral("ADO_個人.MDBを開けないため処理を続行できないので終了"
                                          "します（表「設定2」に列「S_LEFT」がありません）")}));
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ADR_LIST_FORM(), nullptr);
    EXPECT_EQ(fileBytes(path(QStringLiteral("ADO_個人.MDB"))), before);
}

TEST_F(Frame, LoadWithoutTheDatabaseEndsTheProgram) {
    ASSERT_NE(start(), nullptr);
    // The windows of the first start are dropped before the file is removed and a second frame is
    // built by hand.
    DISCARD_WINDOWS();
    messages.clear();
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("ADO_個人.MDB"))));
    // load() is called directly, without the program's start before it, so it is the frame's own
    // handling of the missing file that is tested.
    AdrMain frame;
    EXPECT_FALSE(frame.load());
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("ADO_個人.MDBがありません")}));
    EXPECT_EQ(ended.count, 1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ADO_個人.MDB")))) << "the load creates nothing";
}

TEST_F(Frame, ClosingWithoutTheDatabaseEndsSilentlyAndStoresNothing) {
    struct Case {
        const char* what;
        // Each way of losing the file keeps the real database under ".bak", where the test can
        // still read its row after the close.
        std::function<void(const QString& file)> loseIt;
    };
    const Case cases[] = {
        {"renamed",
         [](const QString& f) { ASSERT_TRUE(QFile::rename(f, f + QStringLiteral(".bak"))); }},
        {"deleted",
         [](const QString& f) {
             ASSERT_TRUE(QFile::rename(f, f + QStringLiteral(".bak")));
             QFile::remove(f);
         }},
        {"replaced by another file",
         [](const QString& f) {
             ASSERT_TRUE(QFile::rename(f, f + QStringLiteral(".bak")));
             QFile out(f);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             out.write("not a database");
         }},
    };
    const QString file = path(QStringLiteral("ADO_個人.MDB"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The leftovers of the case before are removed so that the start makes a new file with its
        // corner at 0, 0. The old ".bak" has to go as well, since QFile::rename does not overwrite
        // an existing file.
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".bak"));
        AdrMain* frame = restart();
        ASSERT_NE(frame, nullptr);
        // Moves the frame off the stored corner: if the close did reach the old file, the row
        // would read 2250,1125 instead of 0,0.
        frame->move(150, 75);
        QApplication::processEvents();
        // Cleared after the start, so the check for silence below covers the close alone.
        messages.clear();
        c.loseIt(file);
        frame->close();
        EXPECT_EQ(ended.count, 1);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
        EXPECT_EQ(column(QStringLiteral("SELECT S_LEFT || ',' || S_TOP FROM 設定2"),
                         QStringLiteral("ADO_個人.MDB.bak")),
                  QStringList({QStringLiteral("0,0")}));
    }
}

// A child screen whose caption the test sets.
class CaptionedScreen : public ChildScreen {
  public:
    CaptionedScreen() : ChildScreen(QStringLiteral("CAPTIONED")) {}
    using ChildScreen::setCaption;
};

TEST_F(Frame, TheChildCaptionFollowsTheFramesInBrackets) {
    AdrMain* frame = start();
    ASSERT_NE(frame, nullptr);
    const QString base = frame->baseCaption();
    auto* child = new CaptionedScreen();
    frame->openChild(child);
    child->setCaption(QStringLiteral("個人情報一覧 (6/6件)"));
    EXPECT_EQ(frame->windowTitle(), base + QStringLiteral(" - [個人情報一覧 (6/6件)]"));
    child->setCaption(QStringLiteral("配色"));
    // The new caption replaces the one before it instead of being added to it.
    EXPECT_EQ(frame->windowTitle(), base + QStringLiteral(" - [配色]"));
    // The child opens maximised, filling the client area.
    QApplication::processEvents();
    // Equal widths also show that the maximised child has no borders of its own inside the frame.
    EXPECT_EQ(child->innerWidthTwips(), frame->clientWidthTwips());
    frame->closeChild(child);
    QApplication::processEvents();
    // Another child may take over the title once this one is closed, so only the absence of its
    // caption is checked.
    EXPECT_FALSE(frame->windowTitle().contains(QStringLiteral("配色")))
        << frame->windowTitle().toStdString();
}

}  // namespace
}  // namespace adr::test

namespace adr::test {
namespace {

// The child screens are left through their own buttons only: the window keys
// of a multiple-document frame neither switch nor close them.
TEST_F(Frame, WindowKeysNeitherSwitchNorCloseTheChildScreens) {
    AdrMain* frame = start();
    ASSERT_NE(frame, nullptr);
    SHOW_ADR_MENT();
    QMdiSubWindow* entry = frame->mdiArea()->activeSubWindow();
    ASSERT_NE(entry, nullptr);
    // Makes sure the entry screen is the active one, otherwise the comparisons in the loop would
    // prove nothing about it.
    ASSERT_EQ(entry->widget()->objectName(), QStringLiteral("ADR_MENT"));
    // The usual keys of such frames: Ctrl+Tab, Ctrl+Shift+Tab and Ctrl+F6 to switch between
    // children, Ctrl+F4 to close one.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Tab, Qt::ControlModifier},
                {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                {Qt::Key_F6, Qt::ControlModifier},
                {Qt::Key_F4, Qt::ControlModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        // The key goes to the widget with the focus, as a typed one would, or to the entry screen
        // when nothing has it.
        QWidget* focus =
            QApplication::focusWidget() ? QApplication::focusWidget() : entry->widget();
        QTest::keyClick(focus, k.key, k.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(frame->mdiArea()->activeSubWindow(), entry);
        // Two children are the entry screen and the one already open, so a closed window shows
        // here even if the entry screen stays active.
        EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 2);
    }
}

}  // namespace
}  // namespace adr::test

namespace adr::test {
namespace {

TEST(WindowPosition, IsKnownOnEveryPlatformButWayland) {
    // The names with a suffix are variants of the Wayland plugin, so comparing with "wayland"
    // alone would not be enough.
    const struct {
        const char* platform;
        bool known;
    } cases[] = {{"xcb", true},      {"offscreen", true},    {"windows", true},
                 {"wayland", false}, {"wayland-egl", false}, {"wayland-xcomposite-egl", false}};
    for (const auto& c : cases)
        EXPECT_EQ(platformKnowsWindowPosition(QLatin1String(c.platform)), c.known) << c.platform;
}

// On Wayland the compositor places the window and tells the client nothing:
// the platform reports a place of its own (the top left corner).
TEST_F(Frame, WithoutItsPositionClosingStoresTheSizeAndKeepsTheStoredPosition) {
    ASSERT_NE(start(), nullptr);
    setStored("1500", "750", "9000", "6000");
    AdrMain* frame = restart();
    ASSERT_NE(frame, nullptr);
    // Applies the Wayland rule on the platform the tests run on, so the case needs no compositor.
    frame->usePositionRuleOf(QStringLiteral("wayland"));
    // Imitates the corner such a platform reports. It must not replace the stored 1500,750.
    frame->move(0, 0);
    frame->resize(700, 500);
    QApplication::processEvents();
    const QRect closedAt = outer(frame);
    ASSERT_GT(closedAt.width(), 700) << "the platform draws no frame";
    frame->close();
    EXPECT_EQ(ended.count, 1);
    const QString stored =
        QStringLiteral("1500,750,%1,%2").arg(closedAt.width() * 15).arg(closedAt.height() * 15);
    EXPECT_EQ(storedRow(), stored);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        frame = restart();
        ASSERT_NE(frame, nullptr);
        // The rule belongs to the frame object, and each restart makes a new one, so it has to be
        // set again before closing.
        frame->usePositionRuleOf(QStringLiteral("wayland"));
        EXPECT_EQ(outer(frame).size(), closedAt.size());
        frame->move(0, 0);
        QApplication::processEvents();
        frame->close();
        EXPECT_EQ(storedRow(), stored);
    }
}

// A headless compositor of the test's own, on a private runtime folder.
class Weston {
  public:
    ~Weston() {
        // Nothing to stop if the process was never started or has already ended. Otherwise it gets
        // five seconds to end by itself before it is killed, and is waited for, so it is gone
        // before the runtime folder is removed.
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Empty when it runs, else why not.
    QString start() {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        // The calling test compares this exact text to skip itself; every other reason makes it
        // fail. Keep the two in step.
        if (weston.isEmpty()) return QStringLiteral("weston is not installed");
        if (!runtime_.isValid()) return QStringLiteral("no runtime folder");
        socket_ = QStringLiteral("kojin-test-%1").arg(QCoreApplication::applicationPid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        process_.setProcessEnvironment(env);
        // Puts the error output in with the rest, so that the reason returned at the end holds
        // everything the compositor printed.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(weston, {QStringLiteral("--backend=headless-backend.so"),
                                QStringLiteral("--socket=") + socket_,
                                QStringLiteral("--idle-time=0"), QStringLiteral("--no-config"),
                                QStringLiteral("--width=1280"), QStringLiteral("--height=1024")});
        if (!process_.waitForStarted(10000)) return QStringLiteral("weston does not start");
        // A started process is not yet ready for clients, so this waits for its socket file: at
        // most 100 times 100 ms, about ten seconds, and less if the process ends early.
        for (int i = 0; i < 100 && process_.state() == QProcess::Running; ++i) {
            if (QFile::exists(runtime_.filePath(socket_))) return {};
            QTest::qWait(100);
        }
        return QStringLiteral("weston did not open its socket: ") +
               QString::fromUtf8(process_.readAll());
    }
    // Runs one start and close of the program on it.
    std::pair<int, QString> runProgram(const QString& workDir, const QString& size = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With DISPLAY gone and the platform named, the program cannot end up on an X server of
        // the desktop the tests run on.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // A bare socket name is looked up in XDG_RUNTIME_DIR, so both variables must match what
        // the compositor was given.
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        // In a sanitizer build: what the platform's libraries keep is not the program's.
        // Their stacks are followed whole, through the driver Mesa loads, to be told apart.
        const auto add = [&env](const QString& name, const QString& option) {
            // Options already set in the environment are kept, and the new one is added after a
            // colon.
            const QString before = env.value(name);
            env.insert(name, before.isEmpty() ? option : before + u':' + option);
        };
        add(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" ADR_WAYLAND_LEAKS));
        add(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("fast_unwind_on_malloc=0"));
        p.setProcessEnvironment(env);
        // The program works on the database in its working directory, so this points it at the
        // test's own file.
        p.setWorkingDirectory(workDir);
        p.start(QStringLiteral(ADR_FRAME_RUN), size.isEmpty() ? QStringList() : QStringList{size});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QStringLiteral("did not end")};
        }
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        // The exit code says how far the run came, and -1 stands for a crash or a run that had to
        // be killed. On success the text is just the printed size, such as "656 490"; otherwise
        // the error output is added for the failure message.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.exitCode() == 0 ? out : out + u'\n' + err};
    }

  private:
    // Declared first and so destroyed last: the socket lies in this folder, which has to outlast
    // the process.
    QTemporaryDir runtime_;
    QString socket_;
    QProcess process_;
};

// The real platform plugin on a real compositor, whose decoration the client draws.
TEST_F(Frame, OnWaylandTheStoredSizeHoldsRunAfterRun) {
    Weston weston;
    const QString why = weston.start();
    if (why == QStringLiteral("weston is not installed")) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    // The program is not started in this process here, so the file that setStored() writes to has
    // to be made first.
    createDatabase();
    int status = -1;
    QString out;
    // At the top left corner, as a new file has it, no move follows the compositor's
    // placing: nothing but the showing tells the frame its decoration.
    const QStringList rows[] = {{"0", "0", "9840", "7350"}, {"1500", "750", "9000", "6000"}};
    for (const QStringList& row : rows) {
        setStored(row[0], row[1], row[2], row[3]);
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE((row.join(u',') + u' ' + QString::number(run)).toStdString());
            std::tie(status, out) = weston.runProgram(dir.path());
            ASSERT_EQ(status, 0) << out.toStdString();
            // 9840 and 7350 must come back as "656 490", 9000 and 6000 as "600 400". Any
            // decoration counted twice or left out would change these numbers.
            EXPECT_EQ(out,
                      QStringLiteral("%1 %2").arg(row[2].toInt() / 15).arg(row[3].toInt() / 15))
                << "the outer size the platform reports";
            EXPECT_EQ(storedRow(), row.join(u','));
        }
    }
    // Resized by the user, it stores the new outer size, and opens in it again.
    std::tie(status, out) = weston.runProgram(dir.path(), QStringLiteral("700x500"));
    ASSERT_EQ(status, 0) << out.toStdString();
    const QStringList size = out.split(u' ');
    ASSERT_EQ(size.size(), 2) << out.toStdString();
    // The corner is still the one of the last row above, and the size is what the program printed
    // just before it closed.
    const QString stored =
        QStringLiteral("1500,750,%1,%2").arg(size[0].toInt() * 15).arg(size[1].toInt() * 15);
    // The 500 given is the inner height, so the outer one has to be larger.
    EXPECT_GT(size[1].toInt(), 500) << "the client draws a title bar";
    EXPECT_EQ(storedRow(), stored);
    // No size is given this time, so the printed one can only come from the stored row.
    std::tie(status, out) = weston.runProgram(dir.path());
    ASSERT_EQ(status, 0) << out.toStdString();
    EXPECT_EQ(out, size.join(u' '));
    EXPECT_EQ(storedRow(), stored);
}

}  // namespace
}  // namespace adr::test
