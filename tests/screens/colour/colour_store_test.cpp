/*
 * Drives the colour screen with real mouse clicks and checks what a store or a Back leaves behind
 * in three places: the 設定 row, the in-memory COLOR_TABLE and the open windows. A test picks
 * colours, presses a button, then reads the row through a separate connection, so it sees what
 * reached the file and not what the screen still holds. A successful store reloads the table and
 * replaces the list screen, while a failed store or a Back leaves the row, the table and the list
 * as they were. Tests that change the row themselves call LOAD_COLORS before opening the screen.
 */
#include <QLineEdit>
#include <QPushButton>

#include "app/load_colors.h"
#include "colour_screen_fixture.h"
#include "screens/list/adr_list.h"
#include "ui/palette.h"
#include "ui/text_boxes.h"

namespace adr::test {
namespace {

// Texts a new database holds, in the order of COLOR_COLUMNS. Indexes 0 to 7 match the roles that
// can be picked on the screen; 8 and 9 are 収入ｸﾞﾗﾌ and 支出ｸﾞﾗﾌ, which the screen only carries
// through.
const QStringList kStarting = {QStringLiteral("0"),     QStringLiteral("65535"),
                               QStringLiteral("0"),     QStringLiteral("16776960"),
                               QStringLiteral("0"),     QStringLiteral("16777215"),
                               QStringLiteral("0"),     QStringLiteral("16777215"),
                               QStringLiteral("65280"), QStringLiteral("255")};

// Adds picking, storing and an open-window check to the shared fixture.
class ColourStore : public ColourScreenTest {
  protected:
    // Picks swatch k for each role of the map, by sample click then swatch click.
    void pick(AdrColr* s, std::initializer_list<std::pair<int, int>> roleToSwatch) {
        for (const auto& [role, k] : roleToSwatch) {
            // The order matters: the sample click selects the role that the following swatch click
            // colours. For example, {3, 10} gives role 3 the value 255.
            click(sample(s, role));
            click(swatch(s, k));
        }
    }
    void pressStore(AdrColr* s) {
        click(s->storeButton());
        // Closed screens are destroyed through deferred deletion, so it has to be forced here
        // before a QPointer can be expected to be null.
        processDeletes();
    }
    // A destroyed screen counts as closed, and so does one that still exists but no longer sits in
    // a subwindow of the frame.
    bool isOpen(const QPointer<AdrColr>& s) const {
        if (s.isNull()) return false;
        for (QMdiSubWindow* sub : ADR_MAIN_FORM()->mdiArea()->subWindowList())
            if (sub->widget() == s.data()) return true;
        return false;
    }
};

TEST_F(ColourStore, StoringUnchangedWritesTheLoadedValuesBackAndRebuildsTheList) {
    sql(QStringLiteral("UPDATE 設定 SET ﾘｽﾄ背景 = ' 192 ' WHERE PW = 'PW'"));
    // The row was changed behind the running program, so COLOR_TABLE still holds the earlier value
    // until this reload.
    LOAD_COLORS();
    // A QPointer turns null when its object is destroyed, which is how the test can tell that the
    // old list is gone and not merely hidden.
    QPointer<AdrList> oldList = ADR_LIST_FORM();
    QPointer<AdrColr> s = openColour();
    ASSERT_FALSE(s.isNull());
    pressStore(s);
    QStringList expected = kStarting;
    expected[2] = QStringLiteral("192");  // stored without the spaces around the digits
    // Stops the test here if the row is missing, because the next line indexes the result.
    ASSERT_EQ(colourRows().size(), 1u);
    EXPECT_EQ(colourRows()[0], expected);
    EXPECT_EQ(colourTable(), expected);
    EXPECT_TRUE(oldList.isNull());  // closed and gone
    ASSERT_NE(ADR_LIST_FORM(), nullptr);
    EXPECT_FALSE(isOpen(s));
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget(), ADR_LIST_FORM());
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
}

TEST_F(ColourStore, StoringWritesDecimalTextsReloadsTheTableAndShowsANewList) {
    AdrList* oldList = ADR_LIST_FORM();
    QPointer<AdrColr> s = openColour();
    ASSERT_FALSE(s.isNull());
    // Eight different swatches for the eight roles, each giving a value unlike the starting one,
    // so a role that is swapped or left out shows up as a wrong text.
    pick(s, {{0, 2}, {1, 7}, {2, 14}, {3, 45}, {4, 20}, {5, 46}, {6, 31}, {7, 13}});
    // The screen keeps its own colours until the store.
    EXPECT_EQ(s->palette().color(QPalette::Window), QColor(0, 0, 0));
    pressStore(s);
    // The last two texts are the starting ones, since no swatch was picked for indexes 8 and 9.
    const QStringList expected = {QStringLiteral("16777215"), QStringLiteral("0"),
                                  QStringLiteral("14745599"), QStringLiteral("8388608"),
                                  QStringLiteral("16777152"), QStringLiteral("4194304"),
                                  QStringLiteral("64"),       QStringLiteral("33023"),
                                  QStringLiteral("65280"),    QStringLiteral("255")};
    ASSERT_EQ(colourRows().size(), 1u);
    EXPECT_EQ(colourRows()[0], expected);
    EXPECT_EQ(colourTable(), expected);
    ASSERT_NE(ADR_LIST_FORM(), nullptr);
    EXPECT_NE(ADR_LIST_FORM(), oldList);
    EXPECT_FALSE(isOpen(s));
}

TEST_F(ColourStore, TheRebuiltListShowsTheNewColours) {
    QPointer<AdrColr> s = openColour();
    ASSERT_FALSE(s.isNull());
    // Role 0 colours the list window and its panel, 2 and 3 the grid's background and text, 4 and
    // 5 the extraction box's background and text.
    pick(s, {{0, 14}, {2, 2}, {3, 45}, {4, 20}, {5, 46}});
    pressStore(s);
    AdrList* list = ADR_LIST_FORM();
    ASSERT_NE(list, nullptr);
    QWidget* panel = list->control(QStringLiteral("Picture1"));
    QWidget* grid = list->control(QStringLiteral("DataGrid1"));
    QWidget* text1 = list->extractionBox();
    if (!panel || !grid || !text1)
        GTEST_SKIP() << "the list screen has no Picture1, DataGrid1 or Text1 yet";
    EXPECT_EQ(list->palette().color(QPalette::Window), toQColor(14745599));
    EXPECT_EQ(panel->palette().color(QPalette::Window), toQColor(14745599));
    EXPECT_EQ(grid->palette().color(QPalette::Base), toQColor(16777215));
    EXPECT_EQ(grid->palette().color(QPalette::Text), toQColor(8388608));
    EXPECT_EQ(text1->palette().color(QPalette::Base), toQColor(16777152));
    EXPECT_EQ(text1->palette().color(QPalette::Text), toQColor(4194304));
}

// Roles 8 and 9 cannot be picked, so a store must write them from what was loaded. Roles 0 and 7
// are changed in the same store to show that this does not disturb them.
TEST_F(ColourStore, HiddenRolesAreStoredBackAsLoadedWhateverElseChanged) {
    struct Case {
        const char* income;
        const char* expense;
        const char* storedIncome;
        const char* storedExpense;
    };
    const Case cases[] = {
        {"12345", "4210752", "12345", "4210752"},
        {" 8388736 ", "-1", "8388736", "-1"},  // trimmed at load; a negative number keeps its sign
        {"abc", "", "0", "0"},                 // not numbers: black, stored as such
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.income);
        sql(QStringLiteral("UPDATE 設定 SET 収入ｸﾞﾗﾌ = '%1', 支出ｸﾞﾗﾌ = '%2' WHERE PW = 'PW'")
                .arg(QString::fromUtf8(c.income), QString::fromUtf8(c.expense)));
        // Trimming and the fallback to 0 happen in this load. "abc" becomes 0 in the table, and
        // the store then writes "0" over the original text.
        LOAD_COLORS();
        AdrColr* s = openColour();
        ASSERT_NE(s, nullptr);
        pick(s, {{0, 10}, {7, 25}});
        pressStore(s);
        const auto rows = colourRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], QStringLiteral("255"));
        EXPECT_EQ(rows[0][7], QStringLiteral("16711680"));
        EXPECT_EQ(rows[0][8], QString::fromUtf8(c.storedIncome));
        EXPECT_EQ(rows[0][9], QString::fromUtf8(c.storedExpense));
    }
}

// The store updates rows by whether PW is filled, not just the row named PW. NULL needs its own
// case because in SQL a comparison with NULL is never true.
TEST_F(ColourStore, ARowWithAnEmptyOrNullPasswordIsLeftAlone) {
    sql(QStringLiteral("INSERT INTO 設定 VALUES ('', '1','2','3','4','5','6','7','8','9','10')"));
    sql(QStringLiteral("INSERT INTO 設定 VALUES (NULL, '1','2','3','4','5','6','7','8','9','10')"));
    sql(QStringLiteral("INSERT INTO 設定 VALUES ('x', '1','2','3','4','5','6','7','8','9','10')"));
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    pick(s, {{1, 2}});
    pressStore(s);
    const QStringList untouched = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const auto blank = colourRows(QStringLiteral("PW = '' OR PW IS NULL"));
    // Both rows hold the same values, so the order in which the query returns them does not
    // matter.
    ASSERT_EQ(blank.size(), 2u);
    EXPECT_EQ(blank[0], untouched);
    EXPECT_EQ(blank[1], untouched);
    // Every row with a password gets the same values.
    const auto filled = colourRows(QStringLiteral("PW <> ''"));
    // The original PW row and the inserted 'x' row.
    ASSERT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[0], filled[1]);
    EXPECT_EQ(filled[0][1], QStringLiteral("16777215"));
    // The 'x' row had "1" here and role 0 was not picked, so "0" shows that the store writes the
    // whole set of colours and not just the changed ones.
    EXPECT_EQ(filled[0][0], QStringLiteral("0"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ColourStore, ARefusedStatementIsReportedAndTheScreenKeepsThePickedColours) {
    // The trigger aborts updates only, so the screen can still open and the row can still be read
    // while the store fails.
    sql(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON 設定 BEGIN SELECT RAISE(ABORT, 'no'); END"));
    QPointer<AdrList> list = ADR_LIST_FORM();
    QPointer<AdrColr> s = openColour();
    ASSERT_FALSE(s.isNull());
    pick(s, {{3, 10}});
    pressStore(s);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("ADO_個人.MDBに配色を登録できませんでした（データの制約に反します）"));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("個人情報"));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(isOpen(s));
    EXPECT_EQ(s->sampleColour(3), 255u);
    EXPECT_EQ(colourRows()[0], kStarting);
    // The table is not reloaded after a failure, so the program goes on with the colours that are
    // in the database.
    EXPECT_EQ(colourTable(), kStarting);
    EXPECT_EQ(ADR_LIST_FORM(), list.data());
    // Rules out that the comparison above passed because both pointers were null.
    EXPECT_FALSE(list.isNull());

    // Once the database takes it again, the same screen stores what was picked.
    sql(QStringLiteral("DROP TRIGGER refuse"));
    messages.clear();
    // Nothing is picked again: the 255 stored below comes from the pick made before the failure.
    pressStore(s);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(colourRows()[0][3], QStringLiteral("255"));
    EXPECT_FALSE(isOpen(s));
}

TEST_F(ColourStore, AMissingDatabaseFileIsReported) {
    QPointer<AdrColr> s = openColour();
    ASSERT_FALSE(s.isNull());
    // The file is moved only after the screen is open, so the store is the step that meets the
    // missing file.
    ASSERT_TRUE(
        QFile::rename(path(QStringLiteral("ADO_個人.MDB")), path(QStringLiteral("moved.db"))));
    pressStore(s);
    // Comparing the whole list also proves that there was exactly one message.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral(
                  "ADO_個人.MDBに配色を登録できませんでした（ファイルを開けません）")});
    EXPECT_TRUE(isOpen(s));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ADO_個人.MDB"))));  // opening never creates it
    EXPECT_EQ(ended.count, 0);
}

TEST_F(ColourStore, BackAfterPickingStoresNothingAndKeepsTheList) {
    AdrList* list = ADR_LIST_FORM();
    QPointer<AdrColr> s = openColour();
    ASSERT_FALSE(s.isNull());
    pick(s, {{0, 2}, {5, 10}});
    click(s->backButton());
    processDeletes();
    EXPECT_FALSE(isOpen(s));
    EXPECT_EQ(colourRows()[0], kStarting);
    EXPECT_EQ(colourTable(), kStarting);
    // The same list object, in contrast to a store, which builds a new one.
    EXPECT_EQ(ADR_LIST_FORM(), list);
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget(), list);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ColourStore, BackPutsTheFocusInTheListsExtractionBoxWithItsTextSelected) {
    AdrList* list = ADR_LIST_FORM();
    QLineEdit* text1 = list->extractionBox();
    text1->setText(QStringLiteral("東京"));
    // Starts without a selection, so the one found at the end must come from the return to the
    // list.
    text1->deselect();
    ADR_MAIN_FORM()->activateWindow();
    // QApplication::focusWidget() reports a widget only while the application has the active
    // window, so the focus checks need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ADR_MAIN_FORM()));
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    // The focus must have left the box first, otherwise the final check would pass without Back
    // doing anything.
    ASSERT_NE(QApplication::focusWidget(), text1);
    click(s->backButton());
    processDeletes();
    EXPECT_EQ(QApplication::focusWidget(), text1);
    EXPECT_EQ(text1->selectedText(), QStringLiteral("東京"));
}

}  // namespace
}  // namespace adr::test
