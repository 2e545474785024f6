/*
 * Exercises the take-over of an old Jet database into the current SQLite file, and the conversion
 * of a current file that is itself still Jet. The usual path is to put a fixture or a damaged copy
 * of one under the name the program looks for, run OPEN_DATABASE, then compare table rows,
 * directory contents, file bytes and recorded messages with what is expected. The tests share
 * process-wide state, the globals and the watcher of the progress window, so the fixtures set the
 * globals up before a test and clear the watcher after it. Refused or failed runs are held to a
 * strict rule: the data and the old file must be exactly as before. The last parts drive the
 * progress label directly and then start the whole program.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QRandomGenerator>
#include <QScreen>
#include <QThread>

#include "app/main_window.h"
#include "app/open_database.h"
#include "app/screens.h"
#include "base/globals.h"
#include "fixtures.h"
#include "jet_fixtures.h"
#include "screens/convert/adr_cnvt.h"
#include "store/connection.h"
#include "store/convert_old_data.h"
#include "store/db_error.h"
#include "store/jet_reader.h"
#include "store/open_database.h"
#include "ui/twips.h"

namespace adr::test {
namespace {

using Rows = std::vector<QStringList>;

// The three queries order by rowid, so a comparison with expected rows also checks that the rows
// were stored in the old file's order.
const QString kPersons = QStringLiteral("SELECT 名前,電話,内容 FROM 個人2 ORDER BY rowid");
const QString kColours = QStringLiteral(
    "SELECT PW,画面背景,ｶﾞｲﾀﾞﾝｽ,ﾘｽﾄ背景,ﾘｽﾄ文字,入力背景,入力文字,ｵﾌﾟｼｮﾝ背景,ｵﾌﾟｼｮﾝ文字,収入ｸﾞﾗﾌ,"
    "支出ｸﾞﾗﾌ FROM 設定 ORDER BY rowid");
const QString kWindows = QStringLiteral(
    "SELECT PW,ﾀｲﾄﾙ,S_LEFT,S_TOP,WIDTH,HEIGHT,SCHEDULE,MES FROM 設定2 ORDER BY rowid");

// The persons held by legacy-basic.mdb, in stored order. Other tests address single cells of this
// table by row and column, for example row 1, column 2 is "Dublin's fair city", so reordering it
// changes what they expect.
const Rows kBasicPersons = {
    {"ﾀﾅｶ ﾀﾛｳ", "03-1234-5678", "東京都千代田区1-2-3\r\n田中ビル 4F"},
    {"O'Brien", "090-0000-1111", "Dublin's fair city"},
    {"ポスト", "", ""},
};
const Rows kBasicColours = {
    {"PW", "16777215", "255", "12632256", "0", "16777215", "0", "0", "16777215", "65280", "255"}};
const Rows kBasicWindow = {{"0", "", "1200", "900", "8000", "6000", "0", ""}};

// Every row of a query on the current file; a Null shows as "<NULL>".
Rows rowsOf(const QString& query, const QString& file = QStringLiteral("ADO_個人.MDB")) {
    // Each call opens a connection of its own that ends with the function, so the helper holds
    // nothing open when the next start runs or the file is removed.
    Connection db = Connection::open(QStringLiteral("Data Source=") + file);
    ResultSet r = db.query(query);
    Rows rows;
    while (r.next()) {
        QStringList row;
        for (int c = 0; c < r.columnCount(); ++c)
            row << (r.isNull(c) ? QStringLiteral("<NULL>") : r.text(c));
        rows.push_back(row);
    }
    return rows;
}

// The full contents of the three tables at one moment. Tests take one before a start and one after
// it to show that a refused take-over changed nothing.
struct Snapshot {
    Rows persons, colours, windows;
    // Compares member by member, so a difference in row order counts as a difference too.
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() { return {rowsOf(kPersons), rowsOf(kColours), rowsOf(kWindows)}; }

// What the real progress window showed, read from its widgets as it changed.
struct WindowWatch {
    // The registered callback holds this object's address. That is why copying is deleted below
    // and why the destructor has to take the callback away.
    explicit WindowWatch(const ScriptedMessages& m) : messages(m) {
        setCnvtWatcher([this](const AdrCnvt& w, CnvtEvent e) { seen(w, e); });
    }
    // Clears the watcher instead of restoring an earlier one, so two of these objects must not
    // overlap: the first to be destroyed would silence the other.
    ~WindowWatch() { setCnvtWatcher({}); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // Runs inside the conversion, at the moment of each event, and copies values out of the
    // widgets because the window may be gone by the time a test makes its checks.
    void seen(const AdrCnvt& w, CnvtEvent e) {
        switch (e) {
            case CnvtEvent::Shown:
                ++shown;
                title = w.windowTitle();
                visible = w.isVisible();
                // Both halves matter: a dialog can be a window of its own and still have a parent
                // widget.
                topLevel = w.isWindow() && w.parentWidget() == nullptr;
                size = w.size();
                centre = w.frameGeometry().center();
                labelName = w.label1()->objectName();
                labelGeometry = w.label1()->geometry();
                labelAtShow = w.label1()->text();
                break;
            case CnvtEvent::Progress: labels << w.label1()->text(); break;
            case CnvtEvent::Closing:
                ++closed;
                labelAtClose = w.label1()->text();
                // Remembers how many messages had been shown when the window closed. Zero here
                // together with one message at the end of the test proves that the window went
                // first.
                messagesAtClose = messages.shown.size();
                break;
        }
    }

    const ScriptedMessages& messages;
    int shown = 0, closed = 0;
    QString title, labelName, labelAtShow, labelAtClose;
    bool visible = false, topLevel = false;
    QSize size;
    QPoint centre;
    QRect labelGeometry;
    QStringList labels;
    // Stays 0 when no window ever closes, so a check for 0 says something about order only if
    // closed is also checked.
    std::size_t messagesAtClose = 0;
};

// Starts each test with a freshly created current database, so that an old file placed beside it
// has starting rows to replace.
class Takeover : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        initGlobals();
        createDatabaseFile(DB_FILE);
    }
    // A watcher left set would still be called by the next test's conversion, with whatever it had
    // captured already destroyed.
    void TearDown() override {
        ProgramTest::TearDown();
        setCnvtWatcher({});
    }
    // The take-over as every start runs it, on the current file already there.
    void openDatabase() {
        // Puts the globals back to their starting state, as a new process would have them. Tests
        // that call this more than once rely on it to imitate separate starts.
        initGlobals();
        OPEN_DATABASE();
    }
};

TEST_F(Takeover, ThreePersonsReplaceTheStartingRowsWithProgressShown) {
    // The created database begins with six persons. Three afterwards therefore means that the rows
    // were replaced; added rows would give nine.
    ASSERT_EQ(rowsOf(kPersons).size(), 6u);
    copyTestData("legacy-basic.mdb", "個人.MDB");
    WindowWatch watch(messages);
    openDatabase();

    EXPECT_EQ(rowsOf(kPersons), kBasicPersons);
    // The label shows the zero-based number of the row over the total, so three rows end at "2/3"
    // and "3/3" never appears.
    EXPECT_EQ(watch.labels, QStringList({"0/3", "1/3", "2/3"}));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(ended.count, 0);
    EXPECT_FALSE(QFile::exists(path("個人.MDB")));
}

TEST_F(Takeover, ProgressWindowIsItsOwnCentredWindowClosedAtTheEnd) {
    copyTestData("legacy-basic.mdb", "個人.MDB");
    WindowWatch watch(messages);
    openDatabase();

    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(watch.closed, 1);
    EXPECT_EQ(watch.title, QStringLiteral("変換中．．．"));
    EXPECT_TRUE(watch.visible);
    EXPECT_TRUE(watch.topLevel);
    // The expected sizes are in twips and go through the same conversion as the window's own, so
    // the check does not depend on the screen's resolution.
    EXPECT_EQ(watch.size, QSize(toPixels(4680), toPixels(1905)));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    // Allows for rounding when odd sizes are halved: one pixel off in both directions gives a
    // distance of 2 and still passes.
    EXPECT_LE((watch.centre - screenCentre).manhattanLength(), 2);
    EXPECT_EQ(watch.labelName, QStringLiteral("Label1"));
    EXPECT_EQ(watch.labelAtShow, QStringLiteral("Label1"));
    EXPECT_EQ(watch.labelGeometry,
              QRect(toPixels(600), toPixels(480), toPixels(3495), toPixels(855)));
    // Nothing resets the label after the last row, so it closes on the last text it was given.
    EXPECT_EQ(watch.labelAtClose, QStringLiteral("2/3"));
}

TEST_F(Takeover, SettingsRowsReplaceTheCurrentOnesWithNullsAsEmptyText) {
    copyTestData("legacy-basic.mdb", "個人.MDB");
    openDatabase();
    EXPECT_EQ(rowsOf(kColours), kBasicColours);
    EXPECT_EQ(rowsOf(kWindows), kBasicWindow);  // the Null ﾀｲﾄﾙ and MES became ''
}

TEST_F(Takeover, EverySettingsRowIsCopiedAndNumbersArriveAsDecimalText) {
    copyTestData("legacy-multirow.mdb", "個人.MDB");
    WindowWatch watch(messages);
    openDatabase();
    // This fixture has one person but two rows in each settings table, which catches a copy that
    // stops after the first settings row.
    EXPECT_EQ(rowsOf(kPersons), (Rows{{"ｱｵｷ", "011-111-1111", "札幌市"}}));
    EXPECT_EQ(rowsOf(kColours), (Rows{{"PW", "8421504", "65535", "0", "16776960", "0", "16777215",
                                       "0", "16777215", "65280", "255"},
                                      {"PW2", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}}));
    EXPECT_EQ(rowsOf(kWindows), (Rows{{"0", "一行目", "300", "400", "9000", "7000", "0", ""},
                                      {"1", "", "0", "0", "100", "100", "1", "x"}}));
    // The total counts persons alone: the two rows of each settings table do not turn this into
    // "0/5" or add labels.
    EXPECT_EQ(watch.labels, QStringList({"0/1"}));
}

TEST_F(Takeover, EmptyOldTableEmptiesThePersonsAndLeavesTheDesignCaption) {
    copyTestData("legacy-empty.mdb", "個人.MDB");
    WindowWatch watch(messages);
    openDatabase();
    // An old table without rows is a valid take-over. The starting persons go, and the old file is
    // deleted like after any other success.
    EXPECT_TRUE(rowsOf(kPersons).empty());
    EXPECT_EQ(watch.shown, 1);
    EXPECT_TRUE(watch.labels.isEmpty());
    // With no row to report, the label keeps the text it was designed with, which shows that no
    // "0/0" is ever written.
    EXPECT_EQ(watch.labelAtClose, QStringLiteral("Label1"));
    EXPECT_EQ(rowsOf(kWindows), (Rows{{"0", "", "0", "0", "9840", "7350", "0", ""}}));
    EXPECT_FALSE(QFile::exists(path("個人.MDB")));
}

TEST_F(Takeover, OldFileIsFoundWithoutRegardToCaseAndOnlyItIsDeleted) {
    copyTestData("legacy-basic.mdb", "個人.mdb");
    // This name begins with the old file's whole name, so a search by prefix or pattern would
    // match it and delete it as well.
    ASSERT_TRUE(writeFile(path("個人.MDB.bak"), "keep"));
    openDatabase();
    EXPECT_EQ(rowsOf(kPersons), kBasicPersons);
    EXPECT_FALSE(QFile::exists(path("個人.mdb")));
    EXPECT_TRUE(QFile::exists(path("個人.MDB.bak")));
    EXPECT_TRUE(QFile::exists(path("ADO_個人.MDB")));
}

// Taking over one of two would let the other replace everything on the next start.
TEST_F(Takeover, TwoOldFilesDifferingInCaseAreBothLeftAlone) {
    // The test needs a file system that keeps names differing only in case apart. Elsewhere the
    // second copy would land on the first.
    const auto before = rowsOf(kPersons);
    copyTestData("legacy-basic.mdb", "個人.MDB");
    copyTestData("legacy-multirow.mdb", "個人.mdb");
    // The third spelling has no Jet contents. The message below names just the other two, so
    // candidates are judged by content before they are counted.
    ASSERT_TRUE(writeFile(path("個人.Mdb"), "not a database"));
    openDatabase();
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(rowsOf(kPersons), before);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("個人.MDBが複数あるため引き継ぎません（個人.MDB、個人.mdb）\r\n"
                             "引き継ぐファイルを1つだけ残してください"));
    for (const char* name : {"個人.MDB", "個人.mdb", "個人.Mdb"})
        EXPECT_TRUE(QFile::exists(path(QString::fromUtf8(name)))) << name;
}

TEST_F(Takeover, SecondStartTakesNothingOverAndShowsNoWindow) {
    copyTestData("legacy-basic.mdb", "個人.MDB");
    openDatabase();
    // Changes after the take-over must survive the next start.
    sql("UPDATE 個人2 SET 電話 = '999' WHERE 名前 = 'ポスト'");
    // Taken after the edit, so it differs from what the old file held. A second take-over would
    // bring back the empty phone number and fail the comparison.
    const Snapshot before = snapshot();
    // Created after the first start, so its counts belong to the second start alone.
    WindowWatch watch(messages);
    openDatabase();
    EXPECT_EQ(watch.shown, 0);
    // The list was not cleared in between, so this covers both starts.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Takeover, FileThatIsNoJetDatabaseIsLeftAloneWithoutAWord) {
    QByteArray random(64 * 1024, '\0');
    // Random bytes differ on each run. That they form a Jet header by chance is too unlikely to
    // matter.
    for (char& b : random) b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    // A valid database of the wrong kind: being readable by SQLite must not make a file count as
    // an old one.
    const QByteArray sqliteFile = fileBytes(path("ADO_個人.MDB"));
    // The last entry carries the Jet signature and then ends: 4 bytes, the 15 letters of the name
    // and a closing zero make the 20 given. The length has to be stated because the text contains
    // zero bytes, at which a plain C string would end.
    const QByteArray contents[] = {random, QByteArray(), sqliteFile,
                                   QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20)};
    const Snapshot before = snapshot();
    for (const QByteArray& bytes : contents) {
        ASSERT_TRUE(writeFile(path("個人.MDB"), bytes));
        // A new watch for each kind of content, so that shown counts this start alone.
        WindowWatch watch(messages);
        openDatabase();
        EXPECT_EQ(fileBytes(path("個人.MDB")), bytes);
        EXPECT_EQ(watch.shown, 0);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(ended.count, 0);
    }
}

TEST_F(Takeover, FailuresRollBackKeepTheOldFileAndNameFileTableAndReason) {
    // A missing table is found before any window appears, while a repeated name only turns up once
    // the persons are being copied. The two cases therefore fail at different depths.
    struct Case {
        const char* fixture;
        const char* message;
        bool windowShown;  // the failure came after rows were copied
    } cases[] = {
        {"legacy-missing-table.mdb",
         "個人.MDBの表「設定」を引き継げませんでした（表がありません）\r\n"
         "個人.MDBはそのまま残し、今までのデータで続けます",
         false},
        {"legacy-duplicate.mdb",
         "個人.MDBの表「個人」を引き継げませんでした（名前「ｻﾄｳ」が重複しています）\r\n"
         "個人.MDBはそのまま残し、今までのデータで続けます",
         true},
    };
    // Each of the three tables gets a value that a newly created database does not have. A failure
    // that put default rows back instead of rolling back would otherwise look the same.
    sql("INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( 'ｲﾏ', '1', 'now' )");
    sql("UPDATE 設定 SET 画面背景 = '123'");
    sql("UPDATE 設定2 SET S_LEFT = '555'");
    const Snapshot before = snapshot();
    for (const Case& c : cases) {
        // Messages pile up across starts, and the check below compares the whole list.
        messages.clear();
        copyTestData(c.fixture, "個人.MDB");
        const QByteArray oldBytes = fileBytes(path("個人.MDB"));
        WindowWatch watch(messages);
        openDatabase();

        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)}) << c.fixture;
        // This also lets the cases share one database: each failure must leave exactly the state
        // that the next case starts from.
        EXPECT_EQ(snapshot(), before) << c.fixture;
        EXPECT_EQ(fileBytes(path("個人.MDB")), oldBytes) << c.fixture;
        EXPECT_EQ(ended.count, 0) << c.fixture;
        // The counters start at 0 with each new watch, so this also rules out a window that was
        // shown twice.
        EXPECT_EQ(watch.shown, c.windowShown ? 1 : 0) << c.fixture;
        // The window is gone before the message comes.
        EXPECT_EQ(watch.closed, watch.shown) << c.fixture;
        EXPECT_EQ(watch.messagesAtClose, 0u) << c.fixture;
        Connection db = Connection::open(DB_CONNECT);
        EXPECT_FALSE(db.inTransaction());
    }
}

TEST_F(Takeover, UnreadableRowRollsBackLikeAnyOtherFailure) {
    const Snapshot before = snapshot();
    // Damages the memo of the first person, found by the beginning of its text. The table can
    // still be opened and the fault shows only when that column is read.
    const QByteArray broken = jetWithBrokenMemo(fileBytes(testDataPath("legacy-basic.mdb")),
                                                QStringLiteral("東京都千代田区"));
    ASSERT_TRUE(writeFile(path("個人.MDB"), broken));
    openDatabase();
    EXPECT_EQ(
        messages.texts(),
        QStringList{QStringLiteral(
            "個人.MDBの表「個人」を引き継げませんでした（列「内容」を読み込めない行があります）"
            "\r\n個人.MDBはそのまま残し、今までのデータで続けます")});
    EXPECT_EQ(snapshot(), before);
    // The damaged file may be all the user has, so it has to stay as it was, byte for byte.
    EXPECT_EQ(fileBytes(path("個人.MDB")), broken);
}

TEST_F(Takeover, ADamagedDataPageNeverLeadsToAPartTakeOver) {
    // A page libmdb cannot use ends a table's rows early without an error. Each
    // data page is damaged in turn: either every old row arrives and the old
    // file goes, or nothing changes and the old file stays.
    constexpr qsizetype kPage = 4096;  // Jet 4
    const QByteArray good = fileBytes(testDataPath("legacy-basic.mdb"));
    // The loop addresses pages by multiples of kPage, which holds only for a file made of whole
    // pages of that size.
    ASSERT_EQ(good.size() % kPage, 0);
    // Makes the current data differ from a newly created database and from the old file, so the
    // outcomes below cannot be mistaken for one another.
    sql("UPDATE 設定 SET 画面背景 = '123'");
    const Snapshot before = snapshot();
    // The complete result of an undamaged take-over. A page that no taken-over row depends on may
    // be damaged and still has to lead to exactly this.
    const Snapshot old{kBasicPersons, kBasicColours, kBasicWindow};
    int refused = 0;
    // Page 0 holds the file's header and not rows, so the loop starts at 1.
    for (qsizetype page = 1; page < good.size() / kPage; ++page) {
        if (good[page * kPage] != 1) continue;  // data pages only
        QByteArray damaged = good;
        // Overwrites just the type byte. The rows on the page stay intact, but a reader no longer
        // takes it for a data page.
        damaged[page * kPage] = 0;
        ASSERT_TRUE(writeFile(path("個人.MDB"), damaged));
        messages.clear();
        openDatabase();
        const Snapshot after = snapshot();
        // Whether the old file is still there tells which of the two permitted outcomes to check.
        // Any mixture, such as the file gone but rows lost, fails in one branch or the other.
        if (QFile::exists(path("個人.MDB"))) {
            ++refused;
            EXPECT_EQ(after, before) << "page " << page;
            EXPECT_EQ(fileBytes(path("個人.MDB")), damaged) << "page " << page;
            EXPECT_EQ(messages.shown.size(), 1u) << "page " << page;
        } else {
            EXPECT_EQ(after, old) << "page " << page;
            // A successful take-over has replaced the data, so the database is built again with
            // the same mark. Otherwise the next page would be compared with a state that no longer
            // exists. The refused branch needs none of this, as it has just shown that nothing
            // changed.
            QFile::remove(path(DB_FILE));
            createDatabaseFile(DB_FILE);
            sql("UPDATE 設定 SET 画面背景 = '123'");
        }
    }
    // The pages of the person and colour rows at least.
    EXPECT_GE(refused, 2);
}

TEST_F(Takeover, MemoLongerThan64KbArrivesWhole) {
    // 50,000 UTF-16 units take 100,000 bytes, well above the 65,536 of the name. Each line carries
    // its own offset, so a block lost, doubled or swapped shows up as a difference.
    QString memo;
    while (memo.size() < 50000) memo += QStringLiteral("長い住所の行 it's %1\r\n").arg(memo.size());
    const QByteArray patched = jetWithLongMemo(fileBytes(testDataPath("legacy-basic.mdb")),
                                               QStringLiteral("東京都千代田区"), memo);
    ASSERT_FALSE(patched.isEmpty());
    ASSERT_TRUE(writeFile(path("個人.MDB"), patched));
    openDatabase();
    const QStringList memos =
        column(QStringLiteral("SELECT 内容 FROM 個人2 WHERE 名前 = 'ﾀﾅｶ ﾀﾛｳ'"));
    ASSERT_EQ(memos.size(), 1);
    // The length is compared as a number first, since the comparison after it prints nothing
    // useful and a cut memo is then easy to recognise.
    EXPECT_EQ(memos[0].size(), memo.size());
    EXPECT_TRUE(memos[0] == memo);
}

// The old file with stored texts changed in place, bytes for bytes.
QByteArray basicWith(const std::vector<std::pair<QByteArray, QByteArray>>& changes) {
    // Starts from the fixture on each call, so changes made for one case never reach another.
    QByteArray file = fileBytes(testDataPath("legacy-basic.mdb"));
    // The changes are applied one after another, each to the result of the one before, so a later
    // search can also find text that an earlier change wrote.
    for (const auto& [from, to] : changes) file = jetWithBytesReplaced(file, from, to);
    return file;
}

QString longMemo() {
    // Built the same way on each call, so a case can patch the file with one result and compare
    // with another. 20,000 units are 40,000 bytes, which fills nearly ten pages of 4,096.
    QString memo;
    while (memo.size() < 20000) memo += QStringLiteral("住所の行 %1\r\n").arg(memo.size());
    // The loop adds whole lines and runs past the limit, so the text is cut to make its length
    // exact.
    memo.truncate(20000);
    return memo;
}

TEST_F(Takeover, EveryCharacterArrivesAsItWasStoredAndNamesTrimmed) {
    // Characters outside the basic plane take two UTF-16 units each. That is why this one and one
    // more kana fit exactly over the three units of ポスト.
    const QString yoshi = QString::fromUcs4(U"\U00020BB7");
    const QString smile = QString::fromUcs4(U"\U0001F600");
    // Jet 4's compressed form: the mark, a switch to two bytes a character for
    // U+FEFF, a switch back to one byte for the rest.
    const QByteArray compressedPhone = QByteArray("\xff\xfe\0\xff\xfe\0", 6) + "03-1234-5678 ext.9";
    // The row and column name the single cell of kBasicPersons that a case changes. Replacements
    // keep the stored length: the compressed phone is 6 + 18 = 24 bytes, the same as the 12
    // two-byte characters it covers. The text with U+0000 is given its length of 13, as it would
    // otherwise end at that character.
    const struct {
        const char* what;
        QByteArray file;
        int row, column;
        QString value;
    } cases[] = {
        {"surrogate pair in a name",
         basicWith({{utf16le("ポスト"), utf16le(yoshi + QStringLiteral("ト"))}}), 2, 0,
         yoshi + QStringLiteral("ト")},
        {"surrogate pair in a memo",
         basicWith(
             {{utf16le("Dublin's fair"), utf16le(QStringLiteral("Dublin's ") + smile + "ir")}}),
         1, 2, QStringLiteral("Dublin's ") + smile + QStringLiteral("ir city")},
        {"U+0000 in a phone",
         basicWith({{utf16le("090-0000-1111"),
                     utf16le(QStringView(u"090\u00000000-1111", 13).toString())}}),
         1, 1, QStringView(u"090\u00000000-1111", 13).toString()},
        {"compressed phone with a leading U+FEFF",
         basicWith({{utf16le("03-1234-5678"), compressedPhone}}), 0, 1,
         QChar(0xfeff) + QStringLiteral("03-1234-5678 ext.9")},
        {"name with spaces around it", basicWith({{utf16le("O'Brien"), utf16le(" ﾏﾂﾓﾄ  ")}}), 1, 0,
         QStringLiteral("ﾏﾂﾓﾄ")},
        {"memo over many pages",
         jetWithLongMemo(fileBytes(testDataPath("legacy-basic.mdb")), "東京都千代田区", longMemo()),
         0, 2, longMemo()},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.file.isEmpty()) << c.what;
        // Each case here succeeds and replaces the data, so the next one begins with a newly
        // created database.
        QFile::remove(path(DB_FILE));
        createDatabaseFile(DB_FILE);
        messages.clear();
        ASSERT_TRUE(writeFile(path("個人.MDB"), c.file));
        openDatabase();
        Rows expected = kBasicPersons;
        // Everything but one cell must equal the plain result, which also catches damage to the
        // neighbouring rows and columns.
        expected[static_cast<std::size_t>(c.row)][c.column] = c.value;
        const Rows got = rowsOf(kPersons);
        EXPECT_TRUE(got == expected) << c.what;  // no dump of a long memo
        EXPECT_TRUE(messages.texts().isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(path("個人.MDB"))) << c.what;
    }
}

TEST_F(Takeover, AnythingNotReadWholeOrARepeatedNameKeepsTheOldFile) {
    const QByteArray basic = fileBytes(testDataPath("legacy-basic.mdb"));
    // Marks the first person's memo in the fixture. The memo cases below all work on that one
    // value.
    const QString memoStart = QStringLiteral("東京都千代田区");
    const QString unreadableMemo = QStringLiteral("列「内容」を読み込めない行があります");
    // The table defaults to the persons, and the case with the moved row place names 設定2 instead.
    // The replaced names are padded to the seven units of O'Brien, for example ポスト and four
    // spaces, so they become equal to the third row only after trimming. The message names ポスト
    // because that is the later of the two rows.
    const struct {
        const char* what;
        QByteArray file;
        QString reason;
        QString table = QStringLiteral("個人");
    } cases[] = {
        {"row place pointing into the row's values",
         jetWithRowPlaceMoved(basic, QStringLiteral("16777215"), 57),
         QStringLiteral("データベースが壊れているため読み込めません"), QStringLiteral("設定2")},
        {"file cut inside a page of a memo",
         jetWithDamagedMemo(basic, memoStart, longMemo(), MemoDamage::FileCut),
         QStringLiteral("データベースが壊れているため読み込めません")},
        {"file cut after the first page of a memo",
         jetWithDamagedMemo(basic, memoStart, longMemo(), MemoDamage::FileCutAtAPage),
         unreadableMemo},
        {"memo chain ending a page early",
         jetWithDamagedMemo(basic, memoStart, longMemo(), MemoDamage::ChainEndsEarly),
         unreadableMemo},
        {"memo chain in a loop",
         jetWithDamagedMemo(basic, memoStart, longMemo(), MemoDamage::ChainLoops), unreadableMemo},
        {"memo chain shorter than its header",
         jetWithDamagedMemo(basic, memoStart, longMemo(), MemoDamage::HeaderTooLong),
         unreadableMemo},
        {"inline memo shorter than its header", jetWithInlineMemoLength(basic, memoStart, 2),
         unreadableMemo},
        {"inline memo longer than its header", jetWithInlineMemoLength(basic, memoStart, -2),
         unreadableMemo},
        {"lone surrogate in a name",
         basicWith({{utf16le("ポスト"), utf16le(QChar(0xd842) + QStringLiteral("スト"))}}),
         QStringLiteral("列「名前」を読み込めない行があります")},
        {"names equal once trimmed", basicWith({{utf16le("O'Brien"), utf16le("ポスト    ")}}),
         QStringLiteral("名前「ポスト」が重複しています")},
        {"names equal once trimmed, under the collation",
         basicWith({{utf16le("O'Brien"), utf16le("ﾎﾟｽﾄ   ")}}),
         QStringLiteral("名前「ポスト」が重複しています")},
    };
    sql("UPDATE 設定 SET 画面背景 = '123'");
    const Snapshot before = snapshot();
    for (const auto& c : cases) {
        // An empty result would mean the fixture could not be patched as intended. The start would
        // then ignore the empty file and the case would test something else.
        ASSERT_FALSE(c.file.isEmpty()) << c.what;
        messages.clear();
        ASSERT_TRUE(writeFile(path("個人.MDB"), c.file));
        openDatabase();
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("個人.MDBの表「%1」を引き継げませんでした（%2）\r\n"
                                             "個人.MDBはそのまま残し、今までのデータで続けます")
                                  .arg(c.table, c.reason)})
            << c.what;
        // All cases run on the same database without rebuilding it, so a change that slipped
        // through in one would also show in those after it.
        EXPECT_EQ(snapshot(), before) << c.what;
        // Compared inside EXPECT_TRUE so that a failure does not print two whole database files.
        EXPECT_TRUE(fileBytes(path("個人.MDB")) == c.file) << c.what;
    }
}

// --- a current file that a Jet-based build wrote ------------------------------

class JetCurrentFile : public ProgramTest {
  protected:
    // Creates no database, unlike the other fixture: each test supplies the current file itself,
    // and the directory listings then show exactly what the conversion left.
    void SetUp() override {
        ProgramTest::SetUp();
        initGlobals();
    }
    // Some tests here set a watcher by hand that refers to their local variables. If one ends
    // early on a failed ASSERT, this takes the watcher away.
    void TearDown() override {
        ProgramTest::TearDown();
        setCnvtWatcher({});
    }
    // Lists hidden files as well, so that a temporary left behind cannot escape a comparison of
    // the whole directory. The listing is sorted, which lets it be compared with a fixed list.
    QStringList entries() const {
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

const Rows kCurrentJetPersons = {
    {"ﾔﾏﾀﾞ ﾊﾅｺ", "06-9876-5432", "大阪市北区\r\n梅田 1-1"},
    {"ｽｽﾞｷ", "suzuki@example.jp", ""},
    {"ﾜﾀﾅﾍﾞ", "", "d'Artagnan"},
    {"ｶﾄｳ", "045-000-0000", "横浜"},
};

TEST_F(JetCurrentFile, IsConvertedWithItsOriginalKeptUnderABackupName) {
    copyTestData("current-jet.mdb", "ADO_個人.MDB");
    // Read before the start, because afterwards the same name belongs to the new SQLite file.
    const QByteArray original = fileBytes(path("ADO_個人.MDB"));
    WindowWatch watch(messages);
    OPEN_DATABASE();

    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(messages.texts(),
              QStringList{
                  QStringLiteral("ADO_個人.MDBを新しい形式に変換しました\r\n"
                                 "変換前のファイルはADO_個人.MDB.jet-backupとして残してあります")});
    // The complete listing shows that no temporary file is left beside the two.
    EXPECT_EQ(entries(), QStringList({"ADO_個人.MDB", "ADO_個人.MDB.jet-backup"}));
    EXPECT_EQ(fileBytes(path("ADO_個人.MDB.jet-backup")), original);
    EXPECT_EQ(rowsOf(kPersons), kCurrentJetPersons);
    EXPECT_EQ(rowsOf(kColours), (Rows{{"PW", "14737632", "0", "16777215", "0", "16777215", "0", "0",
                                       "16777215", "65280", "255"}}));
    EXPECT_EQ(rowsOf(kWindows), (Rows{{"0", "", "600", "450", "10000", "7000", "0", ""}}));
    EXPECT_EQ(watch.labels, QStringList({"0/4", "1/4", "2/4", "3/4"}));
    // The new file is a current one: the unique index on names holds.
    EXPECT_THROW(sql("INSERT INTO 個人2 ( 名前 ) VALUES ( 'ｶﾄｳ' )"), DbError);
}

TEST_F(JetCurrentFile, NameInAnotherCaseIsConvertedIntoTheCurrentName) {
    copyTestData("current-jet.mdb", "Ado_個人.mdb");
    OPEN_DATABASE();
    EXPECT_EQ(ended.count, 0);
    // The new file takes the Jet file's own name in one rename.
    EXPECT_EQ(entries(), QStringList({"Ado_個人.mdb", "Ado_個人.mdb.jet-backup"}));
    // rowsOf asks for ADO_個人.MDB while the directory holds Ado_個人.mdb, so this also depends on the
    // file being found without regard to case.
    EXPECT_EQ(rowsOf(kPersons), kCurrentJetPersons);
}

TEST_F(JetCurrentFile, BackupNeverOverwritesAnExistingFile) {
    copyTestData("current-jet.mdb", "ADO_個人.MDB");
    ASSERT_TRUE(writeFile(path("ADO_個人.MDB.jet-backup"), "an older backup"));
    OPEN_DATABASE();
    EXPECT_EQ(fileBytes(path("ADO_個人.MDB.jet-backup")), QByteArray("an older backup"));
    // With the plain backup name taken, numbering goes on at 2. The fixture serves as the
    // reference, as the Jet file was copied from it unchanged.
    EXPECT_EQ(fileBytes(path("ADO_個人.MDB.jet-backup-2")),
              fileBytes(testDataPath("current-jet.mdb")));
    ASSERT_EQ(messages.shown.size(), 1u);
    // The user has to be told the name really used, not the usual one.
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("ADO_個人.MDB.jet-backup-2")));
    EXPECT_EQ(rowsOf(kPersons), kCurrentJetPersons);
}

TEST_F(JetCurrentFile, FailedConversionPutsTheJetFileBackAndEnds) {
    // A Jet file without the current person table.
    copyTestData("legacy-basic.mdb", "ADO_個人.MDB");
    // This fixture has its persons in 個人 and no 個人2, so it opens as a Jet database but lacks a
    // table that the conversion needs.
    const QByteArray original = fileBytes(path("ADO_個人.MDB"));
    WindowWatch watch(messages);
    OPEN_DATABASE();

    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral(
                  "ADO_個人.MDBの表「個人2」を新しい形式に変換できませんでした（表がありません）"
                  "\r\nADO_個人.MDBは元のまま残してあります｡処理を続行できないので終了します")});
    EXPECT_EQ(ended.count, 1);
    // One entry means that neither a backup nor a half-built new file remains.
    EXPECT_EQ(entries(), QStringList({"ADO_個人.MDB"}));
    EXPECT_EQ(fileBytes(path("ADO_個人.MDB")), original);
    // The lack of the table is noticed before any row is copied, so no window appears.
    EXPECT_EQ(watch.shown, 0);
}

// Stands for the program being stopped: nothing after it runs.
struct Stopped {};

TEST_F(JetCurrentFile, StopDuringTheConversionLeavesTheJetFileUnderItsName) {
    // Stopped there, the next start must find the user's data where it was, not
    // under a backup name beside no database at all.
    copyTestData("current-jet.mdb", "ADO_個人.MDB");
    const QByteArray original = fileBytes(path("ADO_個人.MDB"));
    QStringList seenDuringCopy;
    setCnvtWatcher([&](const AdrCnvt&, CnvtEvent e) {
        if (e != CnvtEvent::Progress) return;
        // Has to be read before the throw: unwinding removes the temporary file, and the listing
        // afterwards can no longer tell where the Jet file was during the copy.
        seenDuringCopy = entries();
        // The type derives from nothing, so a handler for database or take-over errors does not
        // catch it. It passes through OPEN_DATABASE, and no message or clean end of the program
        // takes place.
        throw Stopped{};
    });
    EXPECT_THROW(OPEN_DATABASE(), Stopped);
    // Needed before the second start below, which would otherwise be stopped at its first row too.
    setCnvtWatcher({});
    EXPECT_TRUE(seenDuringCopy.contains(QStringLiteral("ADO_個人.MDB")))
        << seenDuringCopy.join(' ').toStdString();
    // The unwinding has removed the partly written file, so the next start finds the same
    // directory as the first one did.
    EXPECT_EQ(entries(), QStringList({"ADO_個人.MDB"}));
    EXPECT_EQ(fileBytes(path("ADO_個人.MDB")), original);

    // The next start converts it after all.
    initGlobals();
    OPEN_DATABASE();
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(rowsOf(kPersons), kCurrentJetPersons);
    EXPECT_EQ(fileBytes(path("ADO_個人.MDB.jet-backup")), original);
}

TEST_F(JetCurrentFile, BackupNameThatCannotBeTakenLeavesTheJetFileAndNoNewFile) {
    // Every backup name taken: the converted data is thrown away, never placed
    // beside or over the Jet file.
    copyTestData("current-jet.mdb", "ADO_個人.MDB");
    const QByteArray original = fileBytes(path("ADO_個人.MDB"));
    // A directory under the first backup name: a check that looked for ordinary files alone would
    // think the name free.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ADO_個人.MDB.jet-backup")));
    // 999 files, numbered 2 to 1000, and the directory above take 1,000 names in all, after which
    // the search has to give up instead of running on.
    for (int n = 2; n <= 1000; ++n)
        ASSERT_TRUE(writeFile(path(QStringLiteral("ADO_個人.MDB.jet-backup-%1").arg(n)), "x"));
    OPEN_DATABASE();
    EXPECT_EQ(ended.count, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(
        messages.shown[0].text,
        QStringLiteral("ADO_個人.MDBを新しい形式に変換できませんでした（同じ名前のファイルがあり"
                       "ます）\r\nADO_個人.MDBは元のまま残してあります｡処理を続行できないので終"
                       "了します"));
    EXPECT_EQ(fileBytes(path("ADO_個人.MDB")), original);
    // The converted data is finished by then and waits under a temporary name, which must be gone
    // as well.
    EXPECT_EQ(entries().filter(QStringLiteral(".new")), QStringList());
}

TEST_F(JetCurrentFile, PlacementRefusedAfterTheBackupPutsTheJetFileBack) {
    // Another program writes the current name while the copy runs: the new file
    // cannot be placed once the Jet file is already under its backup name.
    copyTestData("current-jet.mdb", "Ado_個人.mdb");
    const QByteArray original = fileBytes(path("Ado_個人.mdb"));
    setCnvtWatcher([&](const AdrCnvt&, CnvtEvent e) {
        // Four rows cause several progress events. The check for the file limits the writing to
        // the first of them, and the different case keeps it apart from the Jet file on a file
        // system that distinguishes case.
        if (e == CnvtEvent::Progress && !QFileInfo::exists(path("ADO_個人.MDB"))) {
            ASSERT_TRUE(writeFile(path("ADO_個人.MDB"), "written meanwhile"));
        }
    });
    OPEN_DATABASE();
    setCnvtWatcher({});

    EXPECT_EQ(ended.count, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    // The start and the end of the message are checked, and the reason in the brackets between
    // them is left open.
    EXPECT_TRUE(messages.shown[0].text.startsWith(
        QStringLiteral("Ado_個人.mdbを新しい形式に変換できませんでした（")))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.endsWith(QStringLiteral(
        "）\r\nAdo_個人.mdbは元のまま残してあります｡処理を続行できないので終了します")))
        << messages.shown[0].text.toStdString();
    // No backup name is listed, so the Jet file was moved back from it after the new file could
    // not be placed.
    EXPECT_EQ(entries(), QStringList({"ADO_個人.MDB", "Ado_個人.mdb"}));
    EXPECT_EQ(fileBytes(path("Ado_個人.mdb")), original);
    // The other program's file must survive: putting the Jet file back may not be done at its
    // expense.
    EXPECT_EQ(fileBytes(path("ADO_個人.MDB")), QByteArray("written meanwhile"));
}

TEST_F(JetCurrentFile, FileBuiltFromJetDataAppearsWholeOrNotAtAll) {
    // A repeated name refused part-way through the copy: neither the file nor its
    // temporary stays behind.
    JetDatabase jet = JetDatabase::open(testDataPath("legacy-duplicate.mdb"));
    // Names the source table, the table to fill and the columns to copy. The error below carries
    // the source name 個人, not the target 個人2.
    const std::vector<TableCopy> plan = {{"個人", "個人2", {"名前", "電話", "内容"}, true}};
    try {
        // The copy runs inside the creation of the file, so an error thrown by it has to end the
        // creation and still reach the caller.
        createDatabaseFile(QStringLiteral("new.MDB"),
                           [&](Connection& db) { copyJetTables(jet, db, plan, nullptr); });
        ADD_FAILURE() << "a repeated name was stored";
    } catch (const TakeoverError& e) {
        EXPECT_EQ(e.table(), QStringLiteral("個人"));
        EXPECT_EQ(e.reason(), QStringLiteral("名前「ｻﾄｳ」が重複しています"));
    }
    // The Jet file is read from the test data directory and nothing else was put here, so the test
    // directory must be empty.
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
}

// --- the file's layout and the name index built after the copy --------------

// The layout of a database file as SQLite keeps it, without the pages it lives on.
QStringList layoutOf(const QString& file) {
    Connection db = Connection::open(QStringLiteral("Data Source=") + file);
    // Leaves out the page numbers that sqlite_master also holds, since they depend on the order of
    // creation. Sorting by type and name removes the same dependence from the rows.
    ResultSet r = db.query(
        QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    QStringList layout;
    while (r.next()) {
        // The record of what was taken over is the one table a take-over adds.
        if (r.text(2) == QStringLiteral("引継ぎ記録")) continue;
        layout << QStringList{r.text(0), r.text(1), r.text(2), r.text(3)}.join(QLatin1Char('|'));
    }
    return layout;
}

TEST_F(Takeover, TheFileKeepsTheLayoutOfACreatedOneWhetherTheTakeOverSucceedsOrFails) {
    createDatabaseFile(QStringLiteral("created.MDB"));
    const QStringList created = layoutOf(QStringLiteral("created.MDB"));
    // Makes sure the reference itself has the unique index. Without this, two layouts that both
    // lack it would compare as equal.
    ASSERT_EQ(
        created.filter(QStringLiteral("index|名前|個人2|CREATE UNIQUE INDEX 名前 ON ")).size(), 1)
        << created.join('\n').toStdString();
    const struct {
        const char* fixture;
        bool takenOver;
    } cases[] = {{"legacy-basic.mdb", true}, {"legacy-duplicate.mdb", false}};
    // The second case runs on the data the first one took over, so the failure is tried on a
    // database that has already been through a take-over.
    for (const auto& c : cases) {
        messages.clear();
        copyTestData(c.fixture, "個人.MDB");
        openDatabase();
        ASSERT_EQ(QFile::exists(path("個人.MDB")), !c.takenOver) << c.fixture;
        EXPECT_EQ(messages.shown.size(), c.takenOver ? 0u : 1u) << c.fixture;
        EXPECT_EQ(layoutOf(DB_FILE), created) << c.fixture;
        // The index is a working unique index again, under the collation.
        sql("INSERT INTO 個人2 ( 名前 ) VALUES ( 'ｼﾝｷ' )");
        // The same name in hiragana instead of half-width katakana. An index rebuilt without the
        // collation would treat the two as different and accept it.
        EXPECT_THROW(sql("INSERT INTO 個人2 ( 名前 ) VALUES ( 'しんき' )"), DbError) << c.fixture;
        // Removes the trial row so that the second case starts without it.
        sql("DELETE FROM 個人2 WHERE 名前 = 'ｼﾝｷ'");
    }
}

TEST_F(JetCurrentFile, TheConvertedFileHasTheLayoutOfACreatedOne) {
    createDatabaseFile(QStringLiteral("created.MDB"));
    copyTestData("current-jet.mdb", "ADO_個人.MDB");
    OPEN_DATABASE();
    ASSERT_EQ(ended.count, 0);
    EXPECT_EQ(layoutOf(DB_FILE), layoutOf(QStringLiteral("created.MDB")));
}

// The repeated name named is the one whose row an index built before the copy
// would have refused: the first row, in the old order, whose name an earlier row
// has under the collation, spelt as that later row spells it.
TEST_F(JetCurrentFile, TheRepeatedNameNamedIsTheFirstRowThatRepeatsAnEarlierOne) {
    // The persons of current-jet.mdb: ﾔﾏﾀﾞ ﾊﾅｺ, ｽｽﾞｷ, ﾜﾀﾅﾍﾞ, ｶﾄｳ.
    const QByteArray original = fileBytes(testDataPath("current-jet.mdb"));
    // In the second case row 1 becomes わたなべ and row 4 スズキ. Row 3 then repeats row 1, and row 4
    // repeats row 2. Row 3 comes first, so its spelling ﾜﾀﾅﾍﾞ is expected, although スズキ sorts
    // before it. The trailing spaces keep each replacement as long as the name it covers, such as
    // eight units for ﾔﾏﾀﾞ ﾊﾅｺ, and are trimmed before names are compared.
    const struct {
        const char* what;
        std::vector<std::pair<QString, QString>> names;
        QString repeated;
    } cases[] = {
        {"the last row repeats the second in another script and width",
         {{"ｶﾄｳ", "スズキ"}},
         QStringLiteral("スズキ")},
        {"two repeats: the earlier one in the old order, not in the name order",
         {{"ﾔﾏﾀﾞ ﾊﾅｺ", "わたなべ    "}, {"ｶﾄｳ", "スズキ"}},
         QStringLiteral("ﾜﾀﾅﾍﾞ")},
        {"a name three times: the second of them",
         {{"ﾔﾏﾀﾞ ﾊﾅｺ", "ｽｽﾞｷ    "}, {"ﾜﾀﾅﾍﾞ", "すずき  "}},
         QStringLiteral("ｽｽﾞｷ")},
    };
    const std::vector<TableCopy> plan = {{"個人2", "個人2", {"名前", "電話", "内容"}, true}};
    for (const auto& c : cases) {
        QByteArray file = original;
        for (const auto& [from, to] : c.names) file = jetWithTextReplaced(file, from, to);
        ASSERT_FALSE(file.isEmpty()) << c.what;
        ASSERT_TRUE(writeFile(path("case.mdb"), file));
        JetDatabase jet = JetDatabase::open(path("case.mdb"));
        try {
            createDatabaseFile(QStringLiteral("new.MDB"),
                               [&](Connection& db) { copyJetTables(jet, db, plan, nullptr); });
            ADD_FAILURE() << c.what << ": a repeated name was stored";
        } catch (const TakeoverError& e) {
            EXPECT_EQ(e.table(), QStringLiteral("個人2")) << c.what;
            EXPECT_EQ(e.reason(), QStringLiteral("名前「%1」が重複しています").arg(c.repeated))
                << c.what;
        }
        // The cases all use this name for the new file, so a leftover would also disturb the next
        // one.
        EXPECT_FALSE(QFile::exists(path("new.MDB"))) << c.what;
    }
}

// --- the progress label -----------------------------------------------------

struct LabelSeen {
    QString text;
    qint64 atMs;
};

// The texts the label showed while `rows` rows were reported copied, each
// after `pause` microseconds of work.
std::vector<LabelSeen> labelsWhileCopying(std::int64_t rows, int pauseUs = 0) {
    std::vector<LabelSeen> seen;
    QElapsedTimer clock;
    // Captures local variables by reference, so the watcher has to be removed before this function
    // returns.
    setCnvtWatcher([&](const AdrCnvt& w, CnvtEvent e) {
        if (e == CnvtEvent::Progress) seen.push_back({w.label1()->text(), clock.elapsed()});
    });
    AdrCnvt window;
    window.started(rows);
    // Started after the window has been set up, so the times cover the copying alone.
    clock.start();
    for (std::int64_t i = 0; i < rows; ++i) {
        if (pauseUs > 0) QThread::usleep(static_cast<unsigned long>(pauseUs));
        // Takes the zero-based row number, which is why the last text for n rows is "n-1/n".
        window.personCopied(i);
    }
    window.finish();
    setCnvtWatcher({});
    return seen;
}

TEST(ProgressLabel, ASmallTableShowsEveryRow) {
    // Uses the limit itself as the row count, so a comparison that leaves out the limit would show
    // too few labels and fail.
    const std::int64_t rows = AdrCnvt::EVERY_ROW_UP_TO;
    const std::vector<LabelSeen> seen = labelsWhileCopying(rows);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].text, QStringLiteral("%1/%2").arg(i).arg(rows));
}

TEST(ProgressLabel, ALargeTableShowsTheFirstAndLastRowAndARowAtMostEvery10Ms) {
    for (const int pauseUs : {0, 20}) {
        // Without a pause many rows pass between two repaints, which tests that labels are held
        // back. With 20 us each, 5,000 rows last long enough for labels in the middle to appear.
        const std::int64_t rows = pauseUs ? 5000 : 200000;
        const std::vector<LabelSeen> seen = labelsWhileCopying(rows, pauseUs);
        ASSERT_GE(seen.size(), 2u) << pauseUs;
        EXPECT_EQ(seen.front().text, QStringLiteral("0/%1").arg(rows));
        EXPECT_EQ(seen.back().text, QStringLiteral("%1/%2").arg(rows - 1).arg(rows));
        // In between, one row each time the window repaints.
        for (std::size_t i = 2; i + 1 < seen.size(); ++i)
            EXPECT_GE(seen[i].atMs - seen[i - 1].atMs, AdrCnvt::EVENTS_INTERVAL_MS - 1)
                << seen[i].text.toStdString();
        // Compares the numbers before the slash, such as 12 in "12/5000". They must strictly rise,
        // so the last row may not be shown twice when it also falls on a repaint.
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_LT(seen[i - 1].text.section('/', 0, 0).toLongLong(),
                      seen[i].text.section('/', 0, 0).toLongLong());
        if (pauseUs) {
            // 5,000 rows of 20 us or more: at least 100 ms, so the label moved on.
            EXPECT_GE(seen.size(), 4u);
        }
    }
}

// --- the whole program ------------------------------------------------------

using TakeoverStart = ProgramTest;

TEST_F(TakeoverStart, FirstStartWithOnlyTheOldFileCreatesTakesOverAndOpensWhereItWas) {
    copyTestData("legacy-basic.mdb", "個人.MDB");
    WindowWatch watch(messages);
    startProgram();

    // The one message is the question whether to create the file, and the rows found below show
    // that it was answered with yes. The take-over itself adds no message.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("ADO_個人.MDBが見つかりません､新規作成しますか?")});
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(rowsOf(kPersons), kBasicPersons);
    // Drops the leading PW column, so that position i of the rest lines up with colour i of the
    // table.
    const QStringList oldColours = kBasicColours[0].mid(1);
    for (int i = 0; i < COLOR_ROLES; ++i)
        EXPECT_EQ(COLOR_TABLE[static_cast<std::size_t>(i)].value_or("<none>"), oldColours[i]) << i;
    ASSERT_NE(ADR_MAIN_FORM(), nullptr);
    const AdrMain::Twips g = ADR_MAIN_FORM()->storedGeometry();
    // The frame is placed in whole pixels and read back in twips, so a value can be off by a
    // rounding step. One pixel's worth of twips is allowed.
    const double pixel = toTwips(1);
    EXPECT_NEAR(g.left, 1200, pixel);
    EXPECT_NEAR(g.top, 900, pixel);
    EXPECT_NEAR(g.width, 8000, pixel);
    EXPECT_NEAR(g.height, 6000, pixel);
    EXPECT_FALSE(QFile::exists(path("個人.MDB")));
    EXPECT_EQ(watch.labels, QStringList({"0/3", "1/3", "2/3"}));
}

TEST_F(TakeoverStart, StartWithAJetCurrentFileOpensTheFrameWhereItsWindowRowSays) {
    copyTestData("current-jet.mdb", "ADO_個人.MDB");
    startProgram();
    EXPECT_EQ(ended.count, 0);
    ASSERT_EQ(messages.shown.size(), 1u);  // the backup's name, no question
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
    ASSERT_NE(ADR_MAIN_FORM(), nullptr);
    const AdrMain::Twips g = ADR_MAIN_FORM()->storedGeometry();
    const double pixel = toTwips(1);
    // These are the values of the window row in the converted file. The frame can only have them
    // if the conversion was finished before the window was placed.
    EXPECT_NEAR(g.left, 600, pixel);
    EXPECT_NEAR(g.top, 450, pixel);
    EXPECT_NEAR(g.width, 10000, pixel);
    EXPECT_NEAR(g.height, 7000, pixel);
    EXPECT_EQ(rowsOf(kPersons), kCurrentJetPersons);
}

}  // namespace
}  // namespace adr::test
