/*
 * Runs the whole program and checks how its screens share the main window: which one is in front,
 * which sub-windows stay behind and which list object is loaded. The fixture starts the program
 * afresh for each test, and the tests then open, close and unload screens through the same global
 * calls the program uses. Because those calls leave work in the event queue, a test lets events
 * run before it looks at windows or deleted objects. The later tests check the link between widget
 * names and members, and what a screen does when no other code listens to it.
 */
#include "app/screens.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/main_window.h"
#include "base/globals.h"
#include "base/util_globals.h"
#include "fixtures.h"
#include "screens/colour/adr_colr.h"
#include "screens/entry/adr_ment.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_grid.h"
#include "ui/child_screen.h"
#include "ui/text_boxes.h"

namespace adr::test {
namespace {

// A plain screen with no content, so a test can have a second window without depending on what a
// real screen does.
class OtherScreen : public ChildScreen {
  public:
    OtherScreen() : ChildScreen(QStringLiteral("OTHER")) {}
};

// After SetUp both the main window and the list are known to be loaded, so the tests use them
// without a null check.
class Screens : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startProgram();
        frame = ADR_MAIN_FORM();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(ADR_LIST_FORM(), nullptr);
    }
    // Sub-windows that still hold a screen, and all of them.
    int screens() const {
        // A sub-window can outlive its screen, and then widget() is null. Comparing this count
        // with subWindows() therefore shows up an empty window left behind.
        int n = 0;
        for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
            if (sub->widget()) ++n;
        return n;
    }
    int subWindows() const { return static_cast<int>(frame->mdiArea()->subWindowList().size()); }
    QWidget* active() const {
        // Null when no sub-window is active, so a comparison with a real screen fails instead of
        // crashing.
        QMdiSubWindow* sub = frame->mdiArea()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    AdrMain* frame = nullptr;
};

TEST_F(Screens, ShowingTheLoadedListBringsItToTheFrontInItsOwnWindow) {
    AdrList* list = ADR_LIST_FORM();
    auto* other = new OtherScreen();
    frame->openChild(other);
    EXPECT_EQ(active(), other);
    SHOW_ADR_LIST();
    QApplication::processEvents();
    EXPECT_EQ(ADR_LIST_FORM(), list) << "the loaded list is not loaded again";
    EXPECT_EQ(active(), list);
    EXPECT_EQ(subWindows(), 2) << "no empty window is left behind";
    EXPECT_EQ(screens(), 2);
}

TEST_F(Screens, ClosingAScreenShowsTheOneUnderneath) {
    AdrList* list = ADR_LIST_FORM();
    auto* other = new OtherScreen();
    // The QPointer turns null when the screen is destroyed, so the test can ask about it without
    // touching freed memory.
    QPointer<OtherScreen> watch(other);
    frame->openChild(other);
    CLOSE_SCREEN(other);
    QApplication::processEvents();
    // processEvents() leaves deferred deletions in the queue, so they are sent by hand here.
    // Without this the screen could still exist at the next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "a closed screen is deleted";
    EXPECT_EQ(active(), list);
    EXPECT_EQ(subWindows(), 1);
    EXPECT_EQ(ADR_LIST_FORM(), list);
}

TEST_F(Screens, TheListIsRebuiltAfterItWasUnloaded) {
    // Watched by QPointer, not compared by address: a new list might be given the memory of the
    // old one, and equal addresses would then prove nothing.
    QPointer<AdrList> old(ADR_LIST_FORM());
    UNLOAD_ADR_LIST();
    EXPECT_EQ(ADR_LIST_FORM(), nullptr);
    SHOW_ADR_LIST();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // active() is null as well when nothing is in front, so without this stop the next check could
    // pass on two nulls.
    ASSERT_NE(ADR_LIST_FORM(), nullptr);
    EXPECT_EQ(active(), ADR_LIST_FORM());
    EXPECT_EQ(subWindows(), 1);
}

// Members are named by role; the widgets keep the controls' names, which the layout,
// the input check and the help walk.
TEST_F(Screens, EveryRoleMemberCarriesItsControlName) {
    SHOW_ADR_MENT();
    auto* entry = qobject_cast<AdrMent*>(active());
    ASSERT_NE(entry, nullptr);
    AdrList* list = ADR_LIST_FORM();
    // Each pair is checked both ways: the member's widget must bear the name, and looking the name
    // up must lead back to that same widget.
    const std::pair<QWidget*, const char*> entryControls[] = {
        {entry->nameBox(), "Text1"},        {entry->phoneBox(), "Text2"},
        {entry->memoBox(), "Text3"},        {entry->backButton(), "Command1"},
        {entry->storeButton(), "Command2"}, {entry->deleteButton(), "Command3"},
    };
    for (const auto& [w, name] : entryControls) {
        EXPECT_EQ(w->objectName(), QString::fromLatin1(name));
        EXPECT_EQ(entry->control(QString::fromLatin1(name)), w) << name;
    }
    // The names are unique only within one screen: Command1 is the back button on the entry screen
    // but the extract button here.
    const std::pair<QWidget*, const char*> listControls[] = {
        {list->extractButton(), "Command1"},    {list->colourButton(), "Command2"},
        {list->nameSearchButton(), "Command3"}, {list->extractionBox(), "Text1"},
        {list->nameSearchBox(), "Text2"},       {list->grid(), "DataGrid1"},
    };
    for (const auto& [w, name] : listControls) {
        EXPECT_EQ(w->objectName(), QString::fromLatin1(name));
        EXPECT_EQ(list->control(QString::fromLatin1(name)), w) << name;
    }
    // The entry pointer must not be used from here on, since a closed screen gets deleted.
    CLOSE_SCREEN(entry);
    SHOW_ADR_COLR();
    auto* colours = qobject_cast<AdrColr*>(active());
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->control(QStringLiteral("Command1")), colours->backButton());
    EXPECT_EQ(colours->control(QStringLiteral("Command2")), colours->storeButton());
}

// A screen on its own only says what happened; rebuilding the list and closing are
// the start-up code's answer, which a screen nobody wired does not get.
TEST_F(Screens, AScreenNobodyWiredOnlySignalsWhatHappened) {
    QPointer<AdrList> list = ADR_LIST_FORM();
    const int before = screens();
    // This global outlives a screen, so it is emptied before load() to give the entry a known
    // start.
    SELECTED_NAME.clear();
    // Made on the stack and never passed to openChild(), so it sits in no sub-window and ends with
    // the test.
    AdrMent entry;
    entry.load();
    QSignalSpy changed(&entry, &AdrMent::entryChanged);
    QSignalSpy entryBack(&entry, &AdrMent::backRequested);
    entry.nameBox()->setText(QStringLiteral("ﾆｭｳﾘｮｸ"));
    QTest::mouseClick(entry.storeButton(), Qt::LeftButton);
    // Must stop the test on failure, because reading entry 0 of an empty spy is out of range.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("ﾆｭｳﾘｮｸ"));
    QTest::mouseClick(entry.backButton(), Qt::LeftButton);
    EXPECT_EQ(entryBack.size(), 1);

    AdrColr colours;
    colours.load();
    QSignalSpy stored(&colours, &AdrColr::coloursStored);
    QSignalSpy coloursBack(&colours, &AdrColr::backRequested);
    QTest::mouseClick(colours.storeButton(), Qt::LeftButton);
    QTest::mouseClick(colours.backButton(), Qt::LeftButton);
    EXPECT_EQ(stored.size(), 1);
    EXPECT_EQ(coloursBack.size(), 1);

    // The contrast to the two screens above: the list came from the program's start, so its signal
    // has a listener. With only the list open, the count goes from 1 to 2.
    QSignalSpy opened(list.data(), &AdrList::colourSettingsRequested);
    QTest::mouseClick(list->colourButton(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(screens(), before + 1) << "the wired list's button opens the colour screen";

    // A rebuild that was merely queued would run now, so the check after it covers late answers
    // too.
    QApplication::processEvents();
    EXPECT_EQ(ADR_LIST_FORM(), list.data()) << "nothing rebuilt the list";
    EXPECT_EQ(JUMP_PENDING, 0);
}

}  // namespace
}  // namespace adr::test
