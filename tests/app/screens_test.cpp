#include "app/screens.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/main_window.h"
#include "fixtures.h"
#include "screens/list/adr_list.h"
#include "ui/child_screen.h"

namespace adr::test {
namespace {

class OtherScreen : public ChildScreen {
  public:
    OtherScreen() : ChildScreen(QStringLiteral("OTHER")) {}
};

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
        int n = 0;
        for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
            if (sub->widget()) ++n;
        return n;
    }
    int subWindows() const { return static_cast<int>(frame->mdiArea()->subWindowList().size()); }
    QWidget* active() const {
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
    QPointer<OtherScreen> watch(other);
    frame->openChild(other);
    CLOSE_SCREEN(other);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "a closed screen is deleted";
    EXPECT_EQ(active(), list);
    EXPECT_EQ(subWindows(), 1);
    EXPECT_EQ(ADR_LIST_FORM(), list);
}

TEST_F(Screens, TheListIsRebuiltAfterItWasUnloaded) {
    QPointer<AdrList> old(ADR_LIST_FORM());
    UNLOAD_ADR_LIST();
    EXPECT_EQ(ADR_LIST_FORM(), nullptr);
    SHOW_ADR_LIST();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(ADR_LIST_FORM(), nullptr);
    EXPECT_EQ(active(), ADR_LIST_FORM());
    EXPECT_EQ(subWindows(), 1);
}

}  // namespace
}  // namespace adr::test
