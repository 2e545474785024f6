// After a message that names one character of a box's text, the focus comes back
// to that box with only that character selected, so one key replaces or deletes it.
#include <QMessageBox>
#include <QTextCursor>
#include <QTimer>

#include "entry_fixture.h"
#include "ui/message_boxes.h"

namespace adr::test {
namespace {

using RefusalFocus = EntryTest;

// The box's selection as (start, selected text), in the box's own positions.
std::pair<int, QString> selectionOf(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return {line->selectionStart(), line->selectedText()};
    auto* memo = qobject_cast<QPlainTextEdit*>(box);
    const QTextCursor c = memo->textCursor();
    return {c.selectionStart(), c.selectedText()};
}

struct Case {
    const char* what;
    QString name, phone, memo;
    QString message;
    const char* box;
    int start;         // in the box's positions: a memo line break is one
    QString selected;  // the character (or surrogate pair) selected
};

const QString kApostrophe = QStringLiteral("ANKの(')は使用できません");
const QString kBar = QStringLiteral("ANKの(|)は使用できません");

const Case kCases[] = {
    {"apostrophe on the memo's second line", QStringLiteral("ﾀﾅｶ"), QString(),
     QStringLiteral("一行目\nab'c\n三行目"), kApostrophe, "Text3", 6, QStringLiteral("'")},
    {"bar in the memo", QStringLiteral("ﾀﾅｶ"), QString(), QStringLiteral("x|y|z"), kBar, "Text3", 1,
     QStringLiteral("|")},
    {"a bar before the apostrophe: the apostrophe is named", QStringLiteral("ﾀﾅｶ"), QString(),
     QStringLiteral("a|b'c"), kApostrophe, "Text3", 3, QStringLiteral("'")},
    {"phone", QStringLiteral("ﾀﾅｶ"), QStringLiteral("03-12'34"), QString(), kApostrophe, "Text2", 5,
     QStringLiteral("'")},
    {"name after leading spaces", QStringLiteral("  O'Brien"), QString(), QString(), kApostrophe,
     "Text1", 3, QStringLiteral("'")},
    {"name 256 characters: the 256th", QStringLiteral("  ") + QString(255, u'ア') + u'イ' + u'ウ',
     QString(), QString(), QStringLiteral("名前は255文字以内で入力してください"), "Text1", 257,
     QStringLiteral("イ")},
    {"phone beyond the basic plane: a whole character", QStringLiteral("ﾀﾅｶ"),
     QString::fromUtf8("𠮷").repeated(256), QString(),
     QStringLiteral("電話は255文字以内で入力してください"), "Text2", 510, QString::fromUtf8("𠮷")},
};

TEST_F(RefusalFocus, StoreSelectsTheNamedCharacterOnly) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        QPointer<AdrMent> s = openEntry(QString());
        ASSERT_NE(s, nullptr);
        type(s->nameBox(), c.name);
        type(s->phoneBox(), c.phone);
        type(s->memoBox(), c.memo);
        pressStore(s);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        ASSERT_EQ(focused(), QString::fromLatin1(c.box));
        EXPECT_EQ(selectionOf(QApplication::focusWidget()), std::make_pair(c.start, c.selected));
        pressBack(s);
    }
}

TEST_F(RefusalFocus, DeleteSelectsTheNamedCharacterToo) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    type(s->nameBox(), QStringLiteral("ﾀﾅｶ"));
    type(s->memoBox(), QStringLiteral("東京\n港区'1-2"));
    messages.answer(MsgAnswer::Ok);
    pressDelete(s);
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("削除してよろしいですか?"), kApostrophe}));
    ASSERT_EQ(focused(), QStringLiteral("Text3"));
    EXPECT_EQ(selectionOf(s->memoBox()), std::make_pair(5, QStringLiteral("'")));
}

// Real boxes: the message box takes the focus and gives it back when it closes;
// the selection survives the return, and one BackSpace deletes the apostrophe and
// nothing else.
TEST_F(RefusalFocus, TheSelectionSurvivesARealMessageBox) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    type(s->nameBox(), QStringLiteral("ﾀﾅｶ"));
    type(s->memoBox(), QStringLiteral("一行目\nab'c\n三行目"));
    setMessageService(nullptr);
    QStringList seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        seen << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    closer.start(5);
    QTest::mouseClick(s->storeButton(), Qt::LeftButton);
    closer.stop();
    // The frame is active again and its focus back where the program put it.
    ADR_MAIN_FORM()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ADR_MAIN_FORM()));
    QApplication::processEvents();
    EXPECT_EQ(seen, QStringList{kApostrophe});
    ASSERT_EQ(focused(), QStringLiteral("Text3"));
    EXPECT_EQ(selectionOf(s->memoBox()), std::make_pair(6, QStringLiteral("'")));
    QTest::keyClick(s->memoBox(), Qt::Key_Backspace);
    EXPECT_EQ(memoBoxText(*s->memoBox()), QStringLiteral("一行目\r\nabc\r\n三行目"));
}

// Tab and a click still select the whole text, after such a return as before it.
TEST_F(RefusalFocus, LaterArrivalsSelectTheWholeTextAsAlways) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    type(s->nameBox(), QStringLiteral("ﾀﾅｶ"));
    type(s->phoneBox(), QStringLiteral("03'4"));
    pressStore(s);
    ASSERT_EQ(focused(), QStringLiteral("Text2"));
    EXPECT_EQ(s->phoneBox()->selectedText(), QStringLiteral("'"));
    QTest::keyClick(s->phoneBox(), Qt::Key_Tab);
    QTest::keyClick(s->memoBox(), Qt::Key_Backtab);
    EXPECT_EQ(s->phoneBox()->selectedText(), QStringLiteral("03'4"));
}

}  // namespace
}  // namespace adr::test

namespace adr::test {
namespace {

// The list's boxes: an apostrophe in the name search is selected alone; the
// extraction's refusal names both separators and keeps selecting the whole text.
TEST_F(RefusalFocus, TheListBoxesFollowTheSameRule) {
    AdrList* list = ADR_LIST_FORM();
    ASSERT_NE(list, nullptr);
    ADR_MAIN_FORM()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ADR_MAIN_FORM()));
    list->extractionBox()->setText(QStringLiteral("東京'港|区"));
    QTest::mouseClick(list->extractButton(), Qt::LeftButton);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("抽出条件に(')と(|)はどちらか一方しか指定できません")});
    ASSERT_EQ(QApplication::focusWidget(), list->extractionBox());
    EXPECT_EQ(list->extractionBox()->selectedText(), QStringLiteral("東京'港|区"));

    messages.clear();
    list->extractionBox()->clear();
    list->nameSearchBox()->setText(QStringLiteral("ab|c"));
    EXPECT_EQ(messages.texts(), QStringList{kBar});
    ASSERT_EQ(QApplication::focusWidget(), list->nameSearchBox());
    EXPECT_EQ(list->nameSearchBox()->selectionStart(), 2);
    EXPECT_EQ(list->nameSearchBox()->selectedText(), QStringLiteral("|"));
}

}  // namespace
}  // namespace adr::test
