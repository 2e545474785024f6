/*
 * Drives the loaded list screen with simulated clicks, direct display calls and SQL changes made
 * behind its back, then checks what a user would see: grid rows, caption, colours, fonts, focus,
 * messages and the screen on top. The shared fixture hands out the screen and its grid, and
 * globals such as SELECTED_NAME carry results out of the screen. A change to the person table
 * shows at the next display, so tests that alter rows call ADR_DISP or trigger a display before
 * comparing. Colour tests go further: they unload the screen, load the colours and show it again,
 * in that order.
 */
#include <QFrame>
#include <QHeaderView>
#include <QTimer>

#include "app/load_colors.h"
#include "list_fixture.h"
#include "store/colors.h"
#include "ui/fonts.h"
#include "ui/text_boxes.h"
#include "ui/twips.h"

namespace adr::test {
namespace {

using ListScreen = ListScreenTest;

// A control's place in the table is its position in controls(). The order matters beyond this
// test: the timer is fetched as position 2 here and in the search tests, so moving a control ahead
// of it would break those lookups too.
TEST_F(ListScreen, ControlsInDefinitionOrder) {
    struct Expected {
        const char* name;
        ControlKind kind;
        const char* className;
        bool inStrip;
    } expected[] = {
        {"Adodc1", ControlKind::DataControl, "QObject", false},
        {"DataGrid1", ControlKind::DataGrid, "adr::ListGrid", false},
        {"Timer2", ControlKind::Timer, "QTimer", false},
        {"Picture1", ControlKind::PictureBox, "QFrame", false},
        {"Command3", ControlKind::CommandButton, "QPushButton", true},
        {"Text2", ControlKind::TextBox, "adr::TextBox", true},
        {"Command2", ControlKind::CommandButton, "QPushButton", true},
        {"Text1", ControlKind::TextBox, "adr::TextBox", true},
        {"Command1", ControlKind::CommandButton, "QPushButton", true},
    };
    const ControlList& controls = screen()->controls();
    // Asserted, not just expected, because the loop below reads positions 0 to 8 without checking
    // them again.
    ASSERT_EQ(controls.count(), 9);
    QWidget* strip = screen()->control(QStringLiteral("Picture1"));
    for (int p = 0; p < 9; ++p) {
        const Control& c = controls.at(p);
        EXPECT_EQ(c.fullName(), QString::fromLatin1(expected[p].name));
        EXPECT_EQ(c.kind, expected[p].kind) << expected[p].name;
        // className() gives the object's real class, so a plain QLineEdit in place of adr::TextBox
        // fails here even if its kind is still TextBox.
        EXPECT_STREQ(c.object->metaObject()->className(), expected[p].className);
        EXPECT_EQ(c.object->objectName(), QString::fromLatin1(expected[p].name));
        // Adodc1 and Timer2 are not widgets and have no parent widget to compare with the strip,
        // so their inStrip value is not checked.
        if (c.widget()) {
            EXPECT_EQ(c.widget()->parentWidget() == strip, expected[p].inStrip) << expected[p].name;
        }
    }
    EXPECT_EQ(screen()->nameSearchButton()->text(), QStringLiteral("名前検索"));
    EXPECT_EQ(screen()->colourButton()->text(), QStringLiteral("配色"));
    EXPECT_EQ(screen()->extractButton()->text(), QStringLiteral("語句抽出"));
    EXPECT_TRUE(screen()->extractionBox()->text().isEmpty());
    EXPECT_TRUE(screen()->nameSearchBox()->text().isEmpty());
    // After a plain load the timer stands idle. It runs when a jump to a name is pending, which
    // the search tests cover.
    auto* timer = qobject_cast<QTimer*>(controls.at(2).object.data());
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1);
}

// Tab order differs from definition order: Text2 is the sixth control but the first stop. The test
// follows Qt's focus chain from that box and collects the names of the screen's own tab stops.
TEST_F(ListScreen, TabOrderStartsAtTheNameSearchBox) {
    const QStringList order{"Text2", "Command3", "Text1", "Command1", "Command2", "DataGrid1"};
    QWidget* w = screen()->nameSearchBox();
    QStringList seen;
    // The focus chain is a ring, so a missing control would keep the walk going round for ever; 40
    // steps bound it.
    for (int i = 0; i < 40 && seen.size() < order.size(); ++i, w = w->nextInFocusChain()) {
        // The chain runs through the whole window and also holds unnamed helper widgets and
        // widgets that take no tab focus. Without these conditions they would end up in the list
        // and spoil the comparison.
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty() &&
            w->window() == screen()->window() && screen()->isAncestorOf(w))
            seen << w->objectName();
    }
    EXPECT_EQ(seen, order);
    EXPECT_EQ(screen()->focusWidget(), screen()->nameSearchBox());
    // The strip is a mere container; if it took focus, a click between the buttons would pull the
    // focus out of a text box.
    EXPECT_EQ(screen()->control(QStringLiteral("Picture1"))->focusPolicy(), Qt::NoFocus);
}

// Buttons and grid use 9 points, text boxes 9.75. Families are compared with what the font helpers
// return rather than with fixed names, so the test does not depend on the fonts installed.
TEST_F(ListScreen, FontsOfTheControls) {
    for (QWidget* b : std::initializer_list<QWidget*>{
             screen()->extractButton(), screen()->colourButton(), screen()->nameSearchButton()}) {
        EXPECT_DOUBLE_EQ(b->font().pointSizeF(), 9.0) << b->objectName().toStdString();
        EXPECT_EQ(b->font().families(), gothicFont(9).families()) << b->objectName().toStdString();
    }
    for (QWidget* t :
         std::initializer_list<QWidget*>{screen()->extractionBox(), screen()->nameSearchBox()}) {
        EXPECT_DOUBLE_EQ(t->font().pointSizeF(), 9.75) << t->objectName().toStdString();
        EXPECT_EQ(t->font().families(), gothicFont(9.75).families())
            << t->objectName().toStdString();
    }
    // The grid and its column header use the proportional face, unlike the buttons and boxes. The
    // header is checked on its own because it is a separate widget that can carry its own font.
    EXPECT_EQ(grid()->font().families(), proportionalGothicFont(9).families());
    EXPECT_DOUBLE_EQ(grid()->font().pointSizeF(), 9.0);
    EXPECT_EQ(grid()->horizontalHeader()->font().families(), proportionalGothicFont(9).families());
}

// Checks the palette of each widget twice, first with the starting scheme and then with five
// different values, so that two roles mixed up cannot pass by having the same colour.
TEST_F(ListScreen, ColoursComeFromTheColourTable) {
    auto colour = [](QWidget* w, QPalette::ColorRole role) { return w->palette().color(role); };
    QWidget* strip = screen()->control(QStringLiteral("Picture1"));
    // The starting scheme: black screen and strip, white on black input, cyan on black list.
    EXPECT_EQ(colour(screen(), QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(colour(strip, QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(colour(screen()->extractionBox(), QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(colour(screen()->nameSearchBox(), QPalette::Text), QColor(255, 255, 255));
    EXPECT_EQ(colour(grid(), QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(colour(grid(), QPalette::Text), QColor(0, 255, 255));

    // Each role its own colour (0xBBGGRR): the reloaded screen shows them.
    sql(QStringLiteral(
        "UPDATE 設定 SET 画面背景='1', ﾘｽﾄ背景='2', ﾘｽﾄ文字='3', 入力背景='4', 入力文字='5'"));
    // The order counts: LOAD_COLORS reads the changed table, and the screen shown after it is
    // built with the new colours.
    UNLOAD_ADR_LIST();
    LOAD_COLORS();
    SHOW_ADR_LIST();
    // The earlier pointer belongs to the screen just unloaded, so the strip has to be looked up
    // again.
    strip = screen()->control(QStringLiteral("Picture1"));
    // The lowest byte is red, so the stored '1' becomes QColor(1, 0, 0) and not a shade of blue.
    EXPECT_EQ(colour(screen(), QPalette::Window), QColor(1, 0, 0));
    EXPECT_EQ(colour(strip, QPalette::Window), QColor(1, 0, 0));
    EXPECT_EQ(colour(grid(), QPalette::Base), QColor(2, 0, 0));
    EXPECT_EQ(colour(grid(), QPalette::Text), QColor(3, 0, 0));
    for (QWidget* t :
         std::initializer_list<QWidget*>{screen()->extractionBox(), screen()->nameSearchBox()}) {
        EXPECT_EQ(colour(t, QPalette::Base), QColor(4, 0, 0)) << t->objectName().toStdString();
        EXPECT_EQ(colour(t, QPalette::Text), QColor(5, 0, 0)) << t->objectName().toStdString();
    }
}

// What no row or column covers is the grid's background, not the screen's
// showing through: below the last row selector and right of the last header.
TEST_F(ListScreen, TheGridsEmptyAreasShowTheListBackground) {
    // 255 is 0x0000FF, red, for the screen; 65280 is 0x00FF00, green, for the list. With the two
    // so far apart, a spot where the screen showed through would be red instead of #00ff00.
    sql(QStringLiteral("UPDATE 設定 SET 画面背景='255', ﾘｽﾄ背景='65280'"));
    UNLOAD_ADR_LIST();
    LOAD_COLORS();
    SHOW_ADR_LIST();
    // Lets pending layout and resize events run, so that the sections have their final sizes
    // before positions are computed from them.
    QApplication::processEvents();
    ASSERT_EQ(screen()->model()->rowCount(), 6);
    QHeaderView* selectors = grid()->verticalHeader();
    const QImage left = selectors->grab().toImage();
    // Row 5 is the last of the six, so its top plus its height plus 10 is a point ten pixels below
    // everything the selectors draw.
    const int belowLastRow = selectors->sectionViewportPosition(5) + selectors->sectionSize(5) + 10;
    // Guards the pixel read: if the rows filled the view there would be no empty area to look at
    // and the point would lie outside the image.
    ASSERT_LT(belowLastRow, left.height());
    EXPECT_EQ(QColor(left.pixel(selectors->width() / 2, belowLastRow)).name().toStdString(),
              "#00ff00");
    const QImage whole = grid()->grab().toImage();
    // The image covers the whole grid, selectors included, so their width is added to the summed
    // column widths; 8 more pixels step past the last header's edge.
    const int rightOfColumns = grid()->horizontalHeader()->length() + selectors->width() + 8;
    ASSERT_LT(rightOfColumns, whole.width() - 4);
    EXPECT_EQ(QColor(whole.pixel(rightOfColumns, grid()->horizontalHeader()->height() / 2))
                  .name()
                  .toStdString(),
              "#00ff00");
}

TEST_F(ListScreen, GridShowsThreeColumnsWithARowSelectorAndNoEditing) {
    QAbstractItemModel* m = screen()->model();
    ASSERT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("名前"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("電話"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("内容"));
    EXPECT_TRUE(m->headerData(0, Qt::Vertical, Qt::DisplayRole).toString().isEmpty());
    EXPECT_TRUE(grid()->verticalHeader()->isVisible());
    EXPECT_LE(grid()->verticalHeader()->width(), 20);
    EXPECT_EQ(grid()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid()->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
    EXPECT_EQ(grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // Double-clicking a cell edits nothing: the entry screen opens instead.
    addPerson(QStringLiteral("ｱ"));
    // Displays again after the insert, so that the grid holds the new row before a cell's
    // rectangle is asked for.
    screen()->ADR_DISP();
    const QRect cell = grid()->visualRect(m->index(0, 1));
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    // An item view opens its editor as a child of the viewport, so a line edit found there would
    // mean the double-click had started editing.
    EXPECT_TRUE(grid()->viewport()->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget()->objectName(),
              QStringLiteral("ADR_MENT"));
}

// The caption counts listed rows first and all people second; with no extraction both are 6. The
// expected names come from the database's own ORDER BY, so the test follows its sort order instead
// of repeating it.
TEST_F(ListScreen, StartsWithEveryEntryInNameOrderAndTheCountsInTheCaption) {
    EXPECT_EQ(caption(), QStringLiteral("個人管理<6/6人>"));
    EXPECT_EQ(shownNames(), column(QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY 名前")));
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(grid()->topRow(), 0);
    EXPECT_TRUE(ADR_MAIN_FORM()->windowTitle().endsWith(QStringLiteral(" - [個人管理<6/6人>]")))
        << ADR_MAIN_FORM()->windowTitle().toStdString();
}

// With no rows there is no current index, and the name search must stop before it tries to select
// one. Both counters are then 0 and no message appears.
TEST_F(ListScreen, AnEmptyTableShowsAnEmptyGrid) {
    clearPersons();
    screen()->ADR_DISP();
    EXPECT_EQ(caption(), QStringLiteral("個人管理<0/0人>"));
    EXPECT_EQ(screen()->model()->rowCount(), 0);
    EXPECT_FALSE(grid()->currentIndex().isValid());
    // The name search stops after the display: nothing to move.
    typeName(QStringLiteral("ｱ"));
    EXPECT_EQ(LIST_ROW_COUNT, 0);
    EXPECT_EQ(ROWS_BEFORE_NAME, 0);
    EXPECT_FALSE(grid()->currentIndex().isValid());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ListScreen, AChangeByAnotherConnectionShowsAtTheNextDisplay) {
    addPerson(QStringLiteral("ｱｱｱ"), QStringLiteral("03"), QStringLiteral("新しい人"));
    // Nothing re-reads by itself...
    EXPECT_EQ(caption(), QStringLiteral("個人管理<6/6人>"));
    // ...the next display does, also with the same (empty) condition as before.
    QTest::mouseClick(screen()->extractButton(), Qt::LeftButton);
    EXPECT_EQ(caption(), QStringLiteral("個人管理<7/7人>"));
    EXPECT_EQ(shownNames().first(), QStringLiteral("ｱｱｱ"));
    EXPECT_EQ(screen()->model()->index(0, 2).data().toString(), QStringLiteral("新しい人"));

    // The row count stays the same and only a memo changes, so this fails if cells read earlier
    // are kept across a display.
    sql(QStringLiteral("UPDATE 個人2 SET 内容 = '書き換え' WHERE 名前 = 'ｱｱｱ'"));
    typeName(QStringLiteral("ｱｱｱ"));  // a name search displays again too
    EXPECT_EQ(screen()->model()->index(0, 2).data().toString(), QStringLiteral("書き換え"));

    // One row of seven matches, giving <1/7>. Deleting the other six changes only the second
    // number, because the extracted word still applies at the next display.
    extract(QStringLiteral("書き換え"));
    EXPECT_EQ(caption(), QStringLiteral("個人管理<1/7人>"));
    sql(QStringLiteral("DELETE FROM 個人2 WHERE 名前 <> 'ｱｱｱ'"));
    screen()->ADR_DISP();
    EXPECT_EQ(caption(), QStringLiteral("個人管理<1/1人>"));
    sql(QStringLiteral("DELETE FROM 個人2"));
    screen()->ADR_DISP();
    EXPECT_EQ(caption(), QStringLiteral("個人管理<0/0人>"));
    EXPECT_EQ(screen()->model()->rowCount(), 0);
}

// The line break is a CR LF pair but shows as one space, not two. The name goes in with two
// trailing spaces, and SELECTED_NAME is expected without them.
TEST_F(ListScreen, MemoLineBreaksShowAsSpacesAndDoubleClickHandsTheStoredName) {
    clearPersons();
    addPerson(QStringLiteral("ﾀﾅｶ  "), QString(), QStringLiteral("東京都\r\n港区"));
    screen()->ADR_DISP();
    EXPECT_EQ(screen()->model()->index(0, 2).data().toString(), QStringLiteral("東京都 港区"));
    const QRect cell = grid()->visualRect(screen()->model()->index(0, 0));
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(SELECTED_NAME, QStringLiteral("ﾀﾅｶ"));
    QMdiSubWindow* active = ADR_MAIN_FORM()->mdiArea()->activeSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->widget()->objectName(), QStringLiteral("ADR_MENT"));
}

// The selectors are a header with its own viewport, so a double-click there does not reach the
// cells. It must first make the clicked row current, then open the entry screen for it.
TEST_F(ListScreen, DoubleClickOnTheRowSelectorOpensTheCurrentRow) {
    fillNumbered(5);
    screen()->ADR_DISP();
    QHeaderView* selector = grid()->verticalHeader();
    // The top of section 3 plus half its height is the middle of the fourth row, clear of the
    // borders where a click could hit a neighbour.
    const int y = selector->sectionViewportPosition(3) + selector->sectionSize(3) / 2;
    QTest::mouseDClick(selector->viewport(), Qt::LeftButton, {}, QPoint(selector->width() / 2, y));
    EXPECT_EQ(currentRow(), 3);
    EXPECT_EQ(SELECTED_NAME, numbered(3));
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget()->objectName(),
              QStringLiteral("ADR_MENT"));
}

TEST_F(ListScreen, DoubleClickOnAnEmptyGridOpensTheEntryScreenWithNoName) {
    clearPersons();
    screen()->ADR_DISP();
    // Filled beforehand so that an empty value afterwards proves the double-click cleared it,
    // rather than that it had never been set.
    SELECTED_NAME = QStringLiteral("前の名前");
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(SELECTED_NAME.isEmpty());
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget()->objectName(),
              QStringLiteral("ADR_MENT"));
    // The list stays loaded under it.
    EXPECT_NE(ADR_LIST_FORM(), nullptr);
}

// Brings the list into a state that differs from a fresh one in every respect compared later:
// extracted rows, scrolled view, current row and both boxes. A display or reload on return would
// disturb some of it.
TEST_F(ListScreen, ClosingTheEntryScreenLeavesTheListAsItWas) {
    fillNumbered(25);
    extract(QStringLiteral("ﾃｽﾄ1"));
    setRowCapacity(4);
    typeName(numbered(15));
    ASSERT_EQ(currentName(), numbered(15));
    const int top = grid()->topRow();
    const QString before = caption();
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {},
                       grid()->visualRect(grid()->currentIndex()).center());
    ASSERT_EQ(SELECTED_NAME, numbered(15));
    CLOSE_SCREEN(
        qobject_cast<ChildScreen*>(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget()));
    // Closing may leave events queued; they are run before asking which window is active.
    QApplication::processEvents();
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget(), screen());
    EXPECT_EQ(currentName(), numbered(15));
    EXPECT_EQ(grid()->topRow(), top);
    EXPECT_EQ(caption(), before);
    EXPECT_EQ(screen()->extractionBox()->text(), QStringLiteral("ﾃｽﾄ1"));
    EXPECT_EQ(screen()->nameSearchBox()->text(), numbered(15));
}

TEST_F(ListScreen, TextBoxesSelectTheirWholeTextOnFocus) {
    // Qt delivers focus events only in an active window, so the test waits for activation;
    // otherwise the box would never learn that it gained focus.
    ADR_MAIN_FORM()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ADR_MAIN_FORM()));
    screen()->extractionBox()->setText(QStringLiteral("港区'大阪"));
    // Focus is moved to the button first. Setting it on a box that already has it sends no event,
    // and nothing would be selected.
    screen()->extractButton()->setFocus();
    screen()->extractionBox()->setFocus();
    EXPECT_EQ(screen()->extractionBox()->selectedText(), QStringLiteral("港区'大阪"));
}

TEST_F(ListScreen, ColourButtonOpensTheColourScreen) {
    QTest::mouseClick(screen()->colourButton(), Qt::LeftButton);
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget()->objectName(),
              QStringLiteral("ADR_COLR"));
    EXPECT_NE(ADR_LIST_FORM(), nullptr);
    EXPECT_TRUE(messages.shown.empty());
}

// Renaming the table makes the next query fail as a real database error would. The failure must
// cost one message and nothing else: the old rows stay and the program is not ended.
TEST_F(ListScreen, ADatabaseFailureIsReportedAndTheScreenStaysUsable) {
    sql(QStringLiteral("ALTER TABLE 個人2 RENAME TO 退避"));
    QTest::mouseClick(screen()->extractButton(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ADO_個人.MDB")));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("個人情報"));
    EXPECT_EQ(ended.count, 0);
    // Still the old rows and caption.
    EXPECT_EQ(screen()->model()->rowCount(), 6);
    EXPECT_EQ(caption(), QStringLiteral("個人管理<6/6人>"));

    messages.clear();
    // A name search displays too, so it meets the same failure and reports it once itself.
    typeName(QStringLiteral("ｱ"));
    EXPECT_EQ(messages.shown.size(), 1u);

    // With the table back, the same screen works without a reload; the added person makes it
    // seven.
    sql(QStringLiteral("ALTER TABLE 退避 RENAME TO 個人2"));
    messages.clear();
    addPerson(QStringLiteral("ｱ"));
    extract(QString());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(caption(), QStringLiteral("個人管理<7/7人>"));
}

// Cells are read while painting, where a message box would start an event loop inside the paint.
// The report therefore has to wait until the paint is over, and further failing rows must not add
// more messages.
TEST_F(ListScreen, RowsThatCannotBeReadForPaintingAreReportedOnce) {
    fillNumbered(300);
    screen()->ADR_DISP();
    // Paints the first rows while the table still exists, so only rows scrolled to later can fail.
    grid()->viewport()->repaint();
    sql(QStringLiteral("ALTER TABLE 個人2 RENAME TO 退避"));
    // Rows never read before: the grid asks for them while painting.
    grid()->scrollDownFromTop(200);
    // repaint() paints before it returns, so the failed read has already happened when the next
    // line finds no message.
    grid()->viewport()->repaint();
    EXPECT_TRUE(messages.shown.empty());  // not from inside the paint
    // Runs the event loop until the postponed message arrives.
    QTRY_COMPARE(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ADO_個人.MDB")))
        << messages.shown[0].text.toStdString();
    grid()->scrollDownFromTop(100);
    grid()->viewport()->repaint();
    // Gives a second postponed message the chance to appear; without this the count of 1 would
    // prove little.
    QApplication::processEvents();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(ended.count, 0);
}

// Each control answers with its own help, but several share a title: a box and its button, and the
// grid with both its headers. The strip's own help is titled for the whole screen.
TEST_F(ListScreen, ShiftRightClickShowsTheHelpOfTheControl) {
    struct Case {
        QWidget* target;
        const char* title;
    } cases[] = {
        {screen()->nameSearchBox(), "名前検索入力"},
        {screen()->nameSearchButton(), "名前検索入力"},
        {screen()->extractionBox(), "語句抽出入力"},
        {screen()->extractButton(), "語句抽出入力"},
        {screen()->colourButton(), "配色ﾎﾞﾀﾝ"},
        {grid()->viewport(), "ﾃﾞｰﾀ一覧"},
        // The row selectors and the column headers are the grid's too.
        {grid()->verticalHeader()->viewport(), "ﾃﾞｰﾀ一覧"},
        {grid()->horizontalHeader()->viewport(), "ﾃﾞｰﾀ一覧"},
        {screen()->control(QStringLiteral("Picture1")), "個人情報一覧画面"},
    };
    for (const Case& c : cases) {
        messages.clear();
        QTest::mouseClick(c.target, Qt::RightButton, Qt::ShiftModifier, QPoint(2, 2));
        // Exactly one message: the click must not be answered again by the parent, which has a
        // help text too.
        ASSERT_EQ(messages.shown.size(), 1u) << c.title;
        EXPECT_EQ(messages.shown[0].title, QString::fromUtf8(c.title));
    }
    // Both halves are needed: the right button without Shift and Shift with the left button show
    // nothing.
    messages.clear();
    QTest::mouseClick(screen()->nameSearchBox(), Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseClick(screen()->nameSearchBox(), Qt::LeftButton, Qt::ShiftModifier, QPoint(2, 2));
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace adr::test
