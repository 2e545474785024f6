#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "ui/text_boxes.h"

namespace adr::test {
namespace {

// A window with a box the user is typing in and a second box to move to.
struct TypingWindow {
    QWidget window;
    TextBox* other = new TextBox(&window);
    TextBox* box = new TextBox(&window);
    MemoBox* memo = new MemoBox(&window);

    TypingWindow() {
        other->move(0, 0);
        box->move(0, 40);
        memo->setGeometry(0, 80, 200, 80);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The user clicks into the box and types; the cursor stands after the text.
    void typeInto(QWidget* target, const QString& text) {
        target->setFocus(Qt::MouseFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(target)) line->clear();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) plain->clear();
        typeText(target, text);
    }
    // Characters arrive as the text of a key press, as an input method hands them over.
    static void typeText(QWidget* target, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
};

TEST(FocusSelect, OnlyFocusFromElsewhereSelectsAll) {
    const struct {
        Qt::FocusReason reason;
        bool selectsArriving, selectsComingBack;
    } cases[] = {
        {Qt::MouseFocusReason, true, true},   {Qt::TabFocusReason, true, true},
        {Qt::BacktabFocusReason, true, true}, {Qt::ShortcutFocusReason, true, true},
        {Qt::OtherFocusReason, true, true},   {Qt::ActiveWindowFocusReason, true, false},
        {Qt::PopupFocusReason, true, false},  {Qt::MenuBarFocusReason, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectsAllOnFocus(c.reason, false), c.selectsArriving) << c.reason;
        EXPECT_EQ(selectsAllOnFocus(c.reason, true), c.selectsComingBack) << c.reason;
    }
}

// The box remembers how it lost the focus.
TEST(FocusSelect, TheBoxTellsAReturnFromAnArrival) {
    const struct {
        Qt::FocusReason out, in;
        bool selects;
    } cases[] = {
        {Qt::ActiveWindowFocusReason, Qt::ActiveWindowFocusReason, false},
        {Qt::PopupFocusReason, Qt::PopupFocusReason, false},
        {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, false},
        {Qt::ActiveWindowFocusReason, Qt::TabFocusReason, true},
        {Qt::ActiveWindowFocusReason, Qt::OtherFocusReason, true},
        {Qt::TabFocusReason, Qt::ActiveWindowFocusReason, true},
        {Qt::MouseFocusReason, Qt::PopupFocusReason, true},
    };
    for (const auto& c : cases) {
        FocusReturn f;
        EXPECT_TRUE(f.focusIn(Qt::ActiveWindowFocusReason)) << "the first focus is an arrival";
        f.focusOut(c.out);
        EXPECT_EQ(f.focusIn(c.in), c.selects) << c.out << " " << c.in;
        f.focusOut(Qt::TabFocusReason);
        EXPECT_TRUE(f.focusIn(c.in)) << "after leaving by Tab, focus arrives anew";
    }
}

// A screen puts the focus on its first box before it is active; the box
// selects its text when the window becomes active.
TEST(FocusSelect, TheFirstFocusOfAShownWindowSelects) {
    QWidget window;
    auto* box = new TextBox(QStringLiteral("ﾍﾙﾌﾟ"), &window);
    auto* memo = new MemoBox(&window);
    memo->move(0, 40);
    memo->setPlainText(QStringLiteral("東京"));
    box->setFocus();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), QStringLiteral("ﾍﾙﾌﾟ"));
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_TRUE(memo->hasFocus());
    EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("東京"));
}

// Typing "か'" in the name-search box brings a message; after OK the user goes
// on editing: Backspace removes the apostrophe, not the whole text.
TEST(FocusSelect, TheTextStaysUnselectedAfterAMessageBox) {
    TypingWindow w;
    for (QWidget* target : {static_cast<QWidget*>(w.box), static_cast<QWidget*>(w.memo)}) {
        w.typeInto(target, QStringLiteral("か'"));
        QMessageBox message(QMessageBox::Warning, QStringLiteral("t"),
                            QStringLiteral("ANKの(')は使用できません"), QMessageBox::Ok, &w.window);
        QTimer::singleShot(50, &message, [&] { message.accept(); });
        message.exec();
        // The window manager makes the window active again, which gives the
        // box the focus back.
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        ASSERT_TRUE(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Backspace);
        if (target == w.box)
            EXPECT_EQ(w.box->text(), QStringLiteral("か"));
        else
            EXPECT_EQ(w.memo->toPlainText(), QStringLiteral("か"));
    }
}

TEST(FocusSelect, TheTextStaysUnselectedWhenTheWindowIsActiveAgain) {
    TypingWindow w;
    w.typeInto(w.box, QStringLiteral("たなか"));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_FALSE(w.box->hasFocus());
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    ASSERT_TRUE(w.box->hasFocus());
    EXPECT_FALSE(w.box->hasSelectedText());
    TypingWindow::typeText(w.box, QStringLiteral("たろう"));
    EXPECT_EQ(w.box->text(), QStringLiteral("たなかたろう"));
}

// Closing the box's own right-click menu gives the focus back to it.
TEST(FocusSelect, TheTextStaysUnselectedAfterItsMenuCloses) {
    TypingWindow w;
    w.typeInto(w.box, QStringLiteral("たなか"));
    QMenu* menu = w.box->createStandardContextMenu();
    menu->popup(w.box->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    menu->close();
    delete menu;
    QTest::qWait(20);
    ASSERT_TRUE(w.box->hasFocus());
    EXPECT_FALSE(w.box->hasSelectedText());
}

}  // namespace
}  // namespace adr::test
