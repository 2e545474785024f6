/*
 * Checks what the running program tells assistive tools, by querying Qt's accessibility interfaces
 * directly in the test process. The fixture starts the program for each test and offers helpers
 * that walk the tree from the main frame, open the entry screen and press buttons. The tests look
 * at names, roles and label relations, and then at whether the list drops out of the tree's
 * visible part while another screen covers it.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "fixtures.h"
#include "screens/colour/adr_colr.h"
#include "screens/entry/adr_ment.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_grid.h"
#include "ui/text_boxes.h"

namespace adr::test {
namespace {

// What a screen reader reads: the accessibility tree of the frame, in process.
class Accessibility : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startProgram();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the list
        // form without checking it again.
        ASSERT_NE(ADR_LIST_FORM(), nullptr);
        // Lets pending show and layout events run, so the visibility states are settled before a
        // test reads them.
        QApplication::processEvents();
    }

    static QAccessibleInterface* of(QObject* o) { return QAccessible::queryAccessibleInterface(o); }
    static QString name(QObject* o) { return of(o)->text(QAccessible::Name); }

    // The objects of the tree a screen reader is told are on view.
    static QList<QObject*> shown() {
        QList<QObject*> out;
        collectShown(of(ADR_MAIN_FORM()), out);
        return out;
    }
    static void collectShown(QAccessibleInterface* iface, QList<QObject*>& out) {
        // An invisible element ends the walk for its whole subtree, so a control counts as shown
        // only if every ancestor in the tree is visible too.
        if (!iface || iface->state().invisible) return;
        // Elements without a QObject behind them are not listed, but their children are still
        // visited.
        if (iface->object()) out << iface->object();
        for (int i = 0; i < iface->childCount(); ++i) collectShown(iface->child(i), out);
    }
    // The list screen's controls a screen reader is told are on view.
    static QStringList listControlsShown() {
        QStringList names;
        // Names come out in tree order, so comparing two of these lists also compares the order of
        // the controls.
        for (QObject* o : shown())
            if (o != ADR_LIST_FORM() && ADR_LIST_FORM()->isAncestorOf(qobject_cast<QWidget*>(o)))
                names << o->objectName();
        return names;
    }

    static AdrMent* openEntry() {
        SHOW_ADR_MENT();
        QApplication::processEvents();
        QMdiSubWindow* sub = ADR_MAIN_FORM()->mdiArea()->activeSubWindow();
        // Null when no sub-window is active or the active one holds another screen; callers check
        // for it before using the result.
        return sub ? qobject_cast<AdrMent*>(sub->widget()) : nullptr;
    }
    static void press(QPushButton* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        // processEvents does not carry out deletions requested with deleteLater. This does, so a
        // screen closed that way is really gone before the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(Accessibility, TheListsBoxesAndGridHaveNames) {
    // Leaves exactly one person in the table, which is what the count "1/1人" at the end relies on.
    sql(QStringLiteral("DELETE FROM 個人2"));
    sql(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES ('山田','','')"));
    AdrList* list = ADR_LIST_FORM();
    list->ADR_DISP();
    struct Case {
        QWidget* widget;
        const char* name;
        QAccessible::Role role;
    } cases[] = {
        {list->nameSearchBox(), "名前検索", QAccessible::EditableText},
        {list->extractionBox(), "語句抽出", QAccessible::EditableText},
        {list->grid(), "個人管理", QAccessible::Table},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(name(c.widget), QString::fromUtf8(c.name));
        EXPECT_EQ(of(c.widget)->role(), c.role);
        EXPECT_TRUE(shown().contains(c.widget));
    }
    // The counts the caption shows.
    EXPECT_EQ(of(list->grid())->text(QAccessible::Description), QStringLiteral("1/1人"));
}

TEST_F(Accessibility, TheEntryBoxesAreNamedAndLabelledByTheirLabels) {
    AdrMent* entry = openEntry();
    ASSERT_NE(entry, nullptr);
    struct Case {
        QWidget* box;
        const char* label;  // the control name of the label beside it
        const char* name;
    } cases[] = {
        {entry->nameBox(), "Label1", "名前"},
        {entry->phoneBox(), "Label2", "電話"},
        {entry->memoBox(), "Label3", "内容"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* label = entry->control(QString::fromUtf8(c.label));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(name(c.box), QString::fromUtf8(c.name));
        EXPECT_EQ(of(c.box)->role(), QAccessible::EditableText);
        const auto labelledBy = of(c.box)->relations(QAccessible::Label);
        // The size is asserted before the first element is read, and it also rules out a second
        // label for the same box.
        ASSERT_EQ(labelledBy.size(), 1);
        EXPECT_EQ(labelledBy[0].first->object(), label);
        // The relation is checked from the label's side as well: it must name this box and no
        // other.
        const auto labels = of(label)->relations(QAccessible::Labelled);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0].first->object(), c.box);
    }
}

TEST_F(Accessibility, TheCoveredListIsNotOnViewWhileAnotherScreenIsOpen) {
    // If nothing of the list were shown to begin with, the later expectation of an empty list
    // would hold without proving anything.
    ASSERT_FALSE(listControlsShown().isEmpty());
    const QStringList before = listControlsShown();
    struct Case {
        const char* screen;
        // The screens have different classes, so each opener hands back just the button, or null
        // when its screen did not open.
        std::function<QPushButton*()> open;  // gives the screen's back button
    } cases[] = {
        {"entry",
         [] {
             AdrMent* e = openEntry();
             return e ? e->backButton() : nullptr;
         }},
        {"colour",
         [] {
             SHOW_ADR_COLR();
             QApplication::processEvents();
             auto* c =
                 qobject_cast<AdrColr*>(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget());
             return c ? c->backButton() : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        QPushButton* back = c.open();
        ASSERT_NE(back, nullptr);
        // The list must vanish entirely from the visible tree, while the new screen's button is
        // found in the same tree.
        EXPECT_EQ(listControlsShown(), QStringList());
        EXPECT_TRUE(shown().contains(back));
        // The frame is resized meanwhile; back, the list is on view again, in its size.
        AdrMain* frame = ADR_MAIN_FORM();
        // The list is covered during this resize, so it must take up the new size by the time it
        // is back on view.
        frame->resize(frame->size() + QSize(40, 30));
        QApplication::processEvents();
        // press also runs pending deletions, so `back` may no longer exist after this call. The
        // next case starts from the list shown again here.
        press(back);
        EXPECT_EQ(listControlsShown(), before);
        AdrList* list = ADR_LIST_FORM();
        EXPECT_TRUE(list->isVisible());
        // Compared with the viewport after the resize, so a list that kept its former size fails.
        EXPECT_EQ(list->size(), frame->mdiArea()->viewport()->size());
        EXPECT_EQ(list->grid()->width(), list->width());
    }
}

}  // namespace
}  // namespace adr::test
