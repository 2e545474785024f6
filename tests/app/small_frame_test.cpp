// The frame at the size the take-over of legacy-basic.mdb brings (8000 x 6000 twips
// outside, 533 x 400 pixels) and smaller: every control of the entry and colour
// screens can be brought on view and clicked.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <functional>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "fixtures.h"
#include "screens/colour/adr_colr.h"
#include "screens/entry/adr_ment.h"
#include "screens/list/adr_list.h"
#include "ui/text_boxes.h"
#include "ui/twips.h"

namespace adr::test {
namespace {

class SmallFrame : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        copyTestData(QStringLiteral("legacy-basic.mdb"), QStringLiteral("個人.MDB"));
        startProgram();
        ASSERT_NE(ADR_MAIN_FORM(), nullptr);
        ADR_MAIN_FORM()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ADR_MAIN_FORM()));
        messages.clear();
    }

    static AdrMain* frame() { return ADR_MAIN_FORM(); }

    template <typename Screen>
    static Screen* open(const std::function<void()>& show) {
        show();
        QApplication::processEvents();
        QMdiSubWindow* sub = frame()->mdiArea()->activeSubWindow();
        return sub ? qobject_cast<Screen*>(sub->widget()) : nullptr;
    }

    static void resizeFrame(const QSize& outer) {
        const QMargins m = frame()->windowHandle()->frameMargins();
        frame()->resize(outer.shrunkBy(m));
        QApplication::processEvents();
    }

    // The client area, in the frame's coordinates.
    static QRect clientArea() {
        QWidget* v = frame()->mdiArea()->viewport();
        return {v->mapTo(frame(), QPoint(0, 0)), v->size()};
    }

    static QRect inFrame(const QWidget* w) { return {w->mapTo(frame(), QPoint(0, 0)), w->size()}; }

    // Whether a click at the centre of `w` lands on it (or on a part of it, such
    // as the memo's viewport) inside the client area.
    static bool hittable(const QWidget* w) {
        const QPoint centre = inFrame(w).center();
        if (!clientArea().contains(centre)) return false;
        const QWidget* hit = frame()->childAt(centre);
        return hit && (hit == w || w->isAncestorOf(hit));
    }

    // Moves the screen's scroll bar, as a user drags it, until `wholly` (or only the
    // centre of) `w` is on view and clickable; false when no position shows it.
    static bool bringOnView(ChildScreen* s, const QWidget* w, bool wholly) {
        auto onView = [&] { return hittable(w) && (!wholly || clientArea().contains(inFrame(w))); };
        if (onView()) return true;
        QScrollBar* bar = s->panelScrollBar();
        if (!bar || !bar->isVisible() || !clientArea().contains(inFrame(bar))) return false;
        for (int v = bar->minimum(); v <= bar->maximum(); ++v) {
            bar->setValue(v);
            if (onView()) return true;
        }
        return false;
    }

    // A real click at the centre of `button`, delivered to whatever lies there.
    static void clickWhereItShows(QPushButton* button) {
        QTest::mouseClick(frame()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          inFrame(button).center());
        QApplication::processEvents();
    }

    static std::vector<QWidget*> shownControls(const ChildScreen* s) {
        std::vector<QWidget*> out;
        for (const Control& c : s->controls())
            if (c.name != QLatin1String("Picture1") && c.widget() && !c.widget()->isHidden())
                out.push_back(c.widget());
        return out;
    }
};

TEST_F(SmallFrame, TheTakeOverBringsTheOldFramesSize) {
    EXPECT_EQ(frame()->frameGeometry().size(), QSize(toPixels(8000), toPixels(6000)));
}

// The outer sizes: the take-over's, lower, narrower, and very small.
const QSize kSmallFrames[] = {QSize(533, 400), QSize(533, 300), QSize(360, 400), QSize(300, 120)};

TEST_F(SmallFrame, EveryEntryControlCanBeReachedAndItsButtonsClicked) {
    for (const QSize outer : kSmallFrames) {
        SCOPED_TRACE(testing::Message() << outer.width() << " x " << outer.height());
        resizeFrame(outer);
        AdrMent* s = open<AdrMent>([] {
            SELECTED_NAME = QStringLiteral("ﾀﾅｶ ﾀﾛｳ");
            SHOW_ADR_MENT();
        });
        ASSERT_NE(s, nullptr);
        for (QWidget* w : shownControls(s)) {
            const bool button = qobject_cast<QPushButton*>(w) != nullptr;
            EXPECT_TRUE(bringOnView(s, w, button)) << w->objectName().toStdString();
        }
        // 削除 answers: its question comes (Cancel keeps the entry and the screen).
        ASSERT_TRUE(bringOnView(s, s->deleteButton(), true));
        messages.answer(MsgAnswer::Cancel);
        clickWhereItShows(s->deleteButton());
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("削除してよろしいですか?")});
        messages.clear();
        ASSERT_TRUE(bringOnView(s, s->backButton(), true));
        clickWhereItShows(s->backButton());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frame()->mdiArea()->activeSubWindow()->widget(),
                  static_cast<QWidget*>(ADR_LIST_FORM()));
    }
}

TEST_F(SmallFrame, EveryColourControlCanBeReachedAndStoreClicked) {
    for (const QSize outer : kSmallFrames) {
        SCOPED_TRACE(testing::Message() << outer.width() << " x " << outer.height());
        resizeFrame(outer);
        AdrColr* s = open<AdrColr>([] { SHOW_ADR_COLR(); });
        ASSERT_NE(s, nullptr);
        for (QWidget* w : shownControls(s)) {
            const bool button = qobject_cast<QPushButton*>(w) != nullptr;
            EXPECT_TRUE(bringOnView(s, w, button)) << w->objectName().toStdString();
        }
        ASSERT_TRUE(bringOnView(s, s->storeButton(), true));
        QSignalSpy stored(s, &AdrColr::coloursStored);
        clickWhereItShows(s->storeButton());
        EXPECT_EQ(stored.count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Tab to a control below the window scrolls it on view; a memo taller than the
// window shows its top.
TEST_F(SmallFrame, TheFocusBringsItsControlOnView) {
    resizeFrame(QSize(533, 400));
    AdrMent* s = open<AdrMent>([] { SHOW_ADR_MENT(); });
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(clientArea().contains(inFrame(s->deleteButton())));
    s->storeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s->storeButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), s->deleteButton());
    EXPECT_TRUE(clientArea().contains(inFrame(s->deleteButton())));
    EXPECT_TRUE(hittable(s->deleteButton()));

    resizeFrame(QSize(300, 120));
    s->nameBox()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(clientArea().contains(inFrame(s->nameBox())));
    QTest::keyClick(s->nameBox(), Qt::Key_Tab);
    QTest::keyClick(s->phoneBox(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), s->memoBox());
    ASSERT_GT(s->memoBox()->height(), clientArea().height());
    EXPECT_EQ(inFrame(s->memoBox()).top(), clientArea().top());
}

// Where the panel fits, nothing scrolls and no scroll bar takes any width.
TEST_F(SmallFrame, AtTheDesignSizeAndAboveNoScrollBarShows) {
    const QMargins m = frame()->windowHandle()->frameMargins();
    for (const QSize client :
         {QSize(toPixels(9660), toPixels(6975)), QSize(1288, 465), QSize(644, 900)}) {
        SCOPED_TRACE(testing::Message() << client.width() << " x " << client.height());
        resizeFrame(client.grownBy(m));
        ASSERT_EQ(clientArea().size(), client);
        const std::function<ChildScreen*()> openers[] = {
            [] { return open<AdrMent>([] { SHOW_ADR_MENT(); }); },
            [] { return open<AdrColr>([] { SHOW_ADR_COLR(); }); }};
        for (const auto& openScreen : openers) {
            ChildScreen* s = openScreen();
            ASSERT_NE(s, nullptr);
            SCOPED_TRACE(s->screenName().toStdString());
            EXPECT_TRUE(!s->panelScrollBar() || s->panelScrollBar()->isHidden());
            EXPECT_DOUBLE_EQ(s->innerWidthTwips(), toTwips(client.width()));
            CLOSE_SCREEN(s);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Narrowed, the instruction wraps into a second line: the label grows to hold it,
// and the swatches below stay clear of it.
TEST_F(SmallFrame, TheColourInstructionShowsEveryLine) {
    for (const QSize outer : kSmallFrames) {
        SCOPED_TRACE(testing::Message() << outer.width() << " x " << outer.height());
        resizeFrame(outer);
        AdrColr* s = open<AdrColr>([] { SHOW_ADR_COLR(); });
        ASSERT_NE(s, nullptr);
        for (const char* name : {"Label3", "Label4"}) {
            SCOPED_TRACE(name);
            auto* hint = qobject_cast<QLabel*>(s->control(QString::fromLatin1(name)));
            ASSERT_NE(hint, nullptr);
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
        }
        const QWidget* instruction = s->control(QStringLiteral("Label3"));
        EXPECT_LE(instruction->geometry().bottom(),
                  s->control(QStringLiteral("Label1"), 2)->geometry().top());
        CLOSE_SCREEN(s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // At the take-over's width the instruction does not fit one line.
    resizeFrame(QSize(533, 400));
    AdrColr* s = open<AdrColr>([] { SHOW_ADR_COLR(); });
    ASSERT_NE(s, nullptr);
    auto* instruction = qobject_cast<QLabel*>(s->control(QStringLiteral("Label3")));
    EXPECT_GT(instruction->heightForWidth(instruction->width()), toPixels(375));
}

// Every sample shows all four edges against the screen's background, here the
// taken-over scheme's white; sample 0 is white itself.
TEST_F(SmallFrame, EverySampleShowsFourEdges) {
    resizeFrame(QSize(533, 400));
    AdrColr* s = open<AdrColr>([] { SHOW_ADR_COLR(); });
    ASSERT_NE(s, nullptr);
    const QColor back = s->control(QStringLiteral("Picture1"))->palette().color(QPalette::Window);
    ASSERT_EQ(back, QColor(Qt::white));
    for (int i = 0; i < AdrColr::SHOWN_ROLES; ++i) {
        SCOPED_TRACE(i);
        const QImage img = s->control(QStringLiteral("Label2"), i)->grab().toImage();
        const int w = img.width(), h = img.height();
        const QPoint edges[] = {{w / 2, 0}, {w / 2, h - 1}, {0, h / 2}, {w - 1, h / 2}};
        for (const QPoint p : edges) EXPECT_NE(img.pixelColor(p), back) << p.x() << "," << p.y();
    }
}

}  // namespace
}  // namespace adr::test
