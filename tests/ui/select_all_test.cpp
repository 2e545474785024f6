/*
 * Checks that SELECT_ALL_TEXT marks the whole content of a line box or memo, and that both boxes
 * do the same when they receive the focus. The early tests call it directly on boxes that are
 * never shown; the last needs an active window, because focus only moves there. Lengths are in
 * QString's UTF-16 units, so an emoji counts as two and "a😀b田" as five.
 */
#include <QTest>
#include <QTextDocumentFragment>
#include <QWidget>

#include "fixtures.h"
#include "ui/text_boxes.h"
#include "ui/text_utils.h"

namespace adr::test {
namespace {

const char* const kTexts[] = {"田中太郎", "abc", "", "😀", "a😀b田", "ｱｲｳ", "ﾎﾟｽﾄ ポスト"};

TEST(SelectAllText, SelectsTheWholeTextOfALineBox) {
    for (const char* t : kTexts) {
        const QString text = QString::fromUtf8(t);
        TextBox box;
        box.setText(text);
        // Starts with the cursor in front and nothing selected, so the selection checked below
        // comes from the call alone.
        box.setCursorPosition(0);
        SELECT_ALL_TEXT(&box);
        EXPECT_EQ(box.selectedText(), text) << t;
        // Qt reports -1 as the start when nothing is selected, which is the case for the empty
        // text.
        EXPECT_EQ(box.selectionStart(), text.isEmpty() ? -1 : 0) << t;
        EXPECT_EQ(box.selectionLength(), text.size()) << t;
    }
}

TEST(SelectAllText, SelectsFourCharactersOfFourDoubleByteOnes) {
    TextBox box;
    box.setText(QStringLiteral("田中太郎"));
    SELECT_ALL_TEXT(&box);
    // The byte count is 8; the selection stops at the end of the text.
    EXPECT_EQ(box.selectionLength(), 4);
    // insert() replaces the selection, so any character left unselected would remain beside the x.
    box.insert(QStringLiteral("x"));
    EXPECT_EQ(box.text(), QStringLiteral("x")) << "typing replaces the whole text";
}

TEST(SelectAllText, SelectsTheWholeTextOfAMemo) {
    for (const char* t : {"東京都\n千代田区", "😀\n", "a", "東京\r\n大阪\r\n", "\n\n"}) {
        const QString text = QString::fromUtf8(t);
        MemoBox memo;
        memo.setPlainText(text);
        SELECT_ALL_TEXT(&memo);
        EXPECT_EQ(memo.textCursor().selectionStart(), 0) << t;
        // The memo keeps line breaks as LF alone; the selection reaches its end.
        EXPECT_EQ(memo.textCursor().selectionEnd(), memo.document()->characterCount() - 1) << t;
        EXPECT_EQ(memo.textCursor().selection().toPlainText(), memo.toPlainText()) << t;
        EXPECT_EQ(memo.toPlainText(),
                  QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

TEST(SelectAllText, RunsWhenABoxReceivesTheFocus) {
    QWidget window;
    auto* first = new TextBox(&window);
    auto* name = new TextBox(&window);
    auto* memo = new MemoBox(&window);
    first->move(0, 0);
    name->move(0, 40);
    memo->setGeometry(0, 80, 200, 80);
    name->setText(QStringLiteral("田中太郎"));
    memo->setPlainText(QStringLiteral("東京都\n港区"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());

    // Places the cursor mid-text without a selection, so the full selection must come from the
    // focus change.
    name->setCursorPosition(2);
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(name->hasFocus());
    EXPECT_EQ(name->selectedText(), QStringLiteral("田中太郎"));

    // Focus given by the program, not by the tab key, selects as well.
    memo->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(memo->hasFocus());
    EXPECT_EQ(memo->textCursor().selection().toPlainText(), QStringLiteral("東京都\n港区"));
    name->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(name->selectedText(), QStringLiteral("田中太郎"));
}

}  // namespace
}  // namespace adr::test
