/*
 * Runs the whole program start in a new data directory and checks what it leaves behind: messages,
 * data file, windows and globals. Each test builds on the ProgramTest fixture and calls
 * startProgram(), after which the recorded messages and the count of endings tell which way the
 * start went. A question without a scripted answer counts as OK, so a test that refuses has to
 * queue Cancel before the start.
 */
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/util_globals.h"
#include "fixtures.h"
#include "screens/list/adr_list.h"
#include "store/colors.h"

namespace adr::test {
namespace {

using StartMain = ProgramTest;

TEST_F(StartMain, NewDirectoryAnsweredOkCreatesTheFileAndOpensTheFrame) {
    startProgram();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("ADO_個人.MDBが見つかりません､新規作成しますか?"));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("個人情報"));
    EXPECT_TRUE(QFile::exists(path("ADO_個人.MDB")));
    EXPECT_EQ(ended.count, 0);
    ASSERT_NE(ADR_MAIN_FORM(), nullptr);
    EXPECT_EQ(JUMP_PENDING, 0);
}

// Refusing brings a second message with the reason, and the program ends once without having built
// the frame.
TEST_F(StartMain, NewDirectoryAnsweredCancelEndsWithoutAFile) {
    messages.answer(MsgAnswer::Cancel);
    startProgram();
    EXPECT_EQ(
        messages.texts(),
        QStringList({QStringLiteral("ADO_個人.MDBが見つかりません､新規作成しますか?"),
                     QStringLiteral("ADO_個人.MDBがないために処理が続行できないので終了します")}));
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ADR_MAIN_FORM(), nullptr);
    // Hidden entries are listed too, so a leftover lock or temporary file would also fail this.
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(StartMain, SecondStartOpensWithoutAsking) {
    startProgram();
    // Both starts run in one process, so the windows of the first have to go before the second.
    DISCARD_WINDOWS();
    // Drops the question that created the file; left in, it would fail the check for no messages.
    messages.clear();
    startProgram();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(ended.count, 0);
}

// frameGeometry() includes the window's border. At 15 twips to the pixel, 9840 x 7350 twips come
// to 656 x 490 pixels.
TEST_F(StartMain, FirstStartShowsTheFrameWithTheListInsideAndTheStartingColours) {
    startProgram();
    ASSERT_EQ(ended.count, 0);
    AdrMain* frame = ADR_MAIN_FORM();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // The starting row's outer edges: 0, 0, 9840 x 7350 twips.
    EXPECT_EQ(frame->frameGeometry(), QRect(0, 0, 656, 490));
    ASSERT_NE(ADR_LIST_FORM(), nullptr);
    const auto subs = frame->mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    EXPECT_EQ(subs[0]->widget(), ADR_LIST_FORM());
    EXPECT_TRUE(subs[0]->isMaximized()) << "the list fills the client area";
    EXPECT_EQ(COLOR_TABLE[1], QStringLiteral("65535"));
    EXPECT_EQ(COLOR_TABLE[9], QStringLiteral("255"));
}

TEST_F(StartMain, CancelShowsNoWindowAndLoadsNoColours) {
    messages.answer(MsgAnswer::Cancel);
    startProgram();
    EXPECT_EQ(ADR_LIST_FORM(), nullptr);
    // An entry without a value means that no colour was loaded, which differs from a loaded empty
    // text.
    for (const auto& entry : COLOR_TABLE) EXPECT_FALSE(entry.has_value());
}

TEST_F(StartMain, GivesEveryGlobalItsStartingValue) {
    // Values a previous run could have left behind.
    BASE_WIDTH = 1;
    JUMP_PENDING = 1;
    JUMP_NAME = QStringLiteral("x");
    SELECTED_NAME = QStringLiteral("x");
    PANEL_TOP_OFFSET = 0;
    SEARCH_TERMS = QStringList({"", "x"});
    SEARCH_JOIN = QStringLiteral(" OR ");
    LIST_ROW_COUNT = 5;
    ROWS_BEFORE_NAME = 3;
    COLOR_TABLE.fill(QStringLiteral("1"));
    DB_FILE = QStringLiteral("other.mdb");
    messages.answer(MsgAnswer::Cancel);  // stop right after the globals
    startProgram();

    EXPECT_EQ(BASE_WIDTH, 9600);
    EXPECT_EQ(JUMP_PENDING, 0);
    EXPECT_TRUE(JUMP_NAME.isEmpty());
    EXPECT_TRUE(SELECTED_NAME.isEmpty());
    EXPECT_EQ(PANEL_TOP_OFFSET, -140);
    EXPECT_TRUE(SEARCH_TERMS.isEmpty());
    EXPECT_TRUE(SEARCH_JOIN.isEmpty());
    // The two counts must hold no value at all; a 0 would fail here.
    EXPECT_FALSE(LIST_ROW_COUNT.has_value());
    EXPECT_FALSE(ROWS_BEFORE_NAME.has_value());
    for (const auto& entry : COLOR_TABLE) EXPECT_FALSE(entry.has_value());
    EXPECT_EQ(DB_FILE, QStringLiteral("ADO_個人.MDB"));
    // The names from here on were not altered above, so their values are checked, not their
    // resetting.
    EXPECT_EQ(OLD_DB_FILE, QStringLiteral("個人.MDB"));
    EXPECT_EQ(OLD_PERSON_TABLE, QStringLiteral("個人"));
    EXPECT_EQ(PERSON_TABLE, QStringLiteral("個人2"));
    EXPECT_EQ(SETTING_TABLE, QStringLiteral("設定"));
    EXPECT_EQ(SETTING2_TABLE, QStringLiteral("設定2"));
    // The comparison is case-sensitive: the file is spelt differently here than in DB_FILE.
    EXPECT_EQ(DB_CONNECT,
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Ado_個人.mdb;"
                             "Persist Security Info=False"));
    EXPECT_EQ(OLD_DB_CONNECT,
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=個人.mdb;"
                             "Persist Security Info=False"));
}

}  // namespace
}  // namespace adr::test
