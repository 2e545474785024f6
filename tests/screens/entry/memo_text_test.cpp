#include "screens/entry/memo_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <functional>

#include "qstring_print.h"
#include "ui/memo_document.h"
#include "ui/text_boxes.h"

namespace adr {
namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

// Characters arrive as the text of a key press, as an input method hands them over.
void typeText(QWidget* box, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void commitText(QWidget* box, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(box, &event);
}

// The box changes some characters on their way through it; an unedited memo
// comes back exactly as it was stored.
TEST(MemoKeeper, AnUneditedMemoComesBackAsStored) {
    const char16_t* stored[] = {
        u"東京都\r\n港区\r\n",
        u"\r\n\r\nleading breaks",
        u"lone\rcarriage return",
        u"mixed\r\nand\nand\r",
        u"no\u00a0break space",
        u"line\u2028separator",
        u"para\u2029separator",
        u"frame\ufdd0marks\ufdd1",
        u"tab\tbell\x07"
        u"esc\x1b",
        u"",
        u"  spaces stay here  ",
    };
    for (const char16_t* s : stored) {
        MemoBox box;
        MemoKeeper keeper;
        keeper.load(box, u(s));
        EXPECT_EQ(keeper.textToStore(box), u(s)) << u(s).toStdString();
    }
}

// Every line break of an edited memo is written the way the previous version
// wrote them, CR LF; the separators and marks stay as they are.
TEST(MemoKeeper, AnEditedMemoIsStoredWithCrLf) {
    const struct {
        const char16_t* stored;
        const char16_t* expected;  // after typing "!" at the end
    } cases[] = {
        {u"東京都\r\n港区", u"東京都\r\n港区!"},
        {u"a\nb", u"a\r\nb!"},
        {u"a\rb", u"a\r\nb!"},  // a lone CR shows as a line break
        {u"a\r\nb\nc", u"a\r\nb\r\nc!"},
        {u"", u"!"},
        {u"no\u00a0break", u"no\u00a0break!"},
        {u"a\u2028b\u2029c\ufdd0d\ufdd1", u"a\u2028b\u2029c\ufdd0d\ufdd1!"},
        {u"\u2029\u2029", u"\u2029\u2029!"},
    };
    for (const auto& c : cases) {
        MemoBox box;
        MemoKeeper keeper;
        keeper.load(box, u(c.stored));
        box.moveCursor(QTextCursor::End);
        QTest::keyClicks(&box, QStringLiteral("!"));
        EXPECT_EQ(keeper.textToStore(box), u(c.expected)) << u(c.stored).toStdString();
    }
}

// Return makes a paragraph and Shift+Return a line separator; both are line breaks.
TEST(MemoKeeper, TypedLineBreaksAreCrLf) {
    for (const char16_t* stored : {u"a\r\nb", u"a\nb", u"a b"}) {
        MemoBox box;
        MemoKeeper keeper;
        keeper.load(box, u(stored));
        box.moveCursor(QTextCursor::End);
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClicks(&box, QStringLiteral("c"));
        QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&box, QStringLiteral("d"));
        QString expected = u(stored) + u(u"\r\nc\r\nd");
        expected.replace(QStringLiteral("a\nb"), QStringLiteral("a\r\nb"));
        EXPECT_EQ(keeper.textToStore(box), expected) << u(stored).toStdString();
    }
}

// The separators reach the box typed on the keyboard, committed by an input
// method or pasted; each way they are stored as themselves.
TEST(MemoKeeper, TypedSeparatorsAreStoredAsThemselves) {
    const QString separators = u(u"\u2028\u2029\ufdd0\ufdd1");
    const std::function<void(MemoBox&, const QString&)> ways[] = {
        [](MemoBox& box, const QString& t) { typeText(&box, t); },
        [](MemoBox& box, const QString& t) { commitText(&box, t); },
        [](MemoBox& box, const QString& t) {
            QGuiApplication::clipboard()->setText(t);
            QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        },
    };
    int way = 0;
    for (const auto& enter : ways) {
        MemoBox box;
        MemoKeeper keeper;
        keeper.load(box, QStringLiteral("ab"));
        box.moveCursor(QTextCursor::Start);
        box.moveCursor(QTextCursor::Right);
        enter(box, separators);
        EXPECT_EQ(keeper.textToStore(box), u(u"a\u2028\u2029\ufdd0\ufdd1b")) << "way " << way;
        // Text typed right after them is plain text.
        typeText(&box, u(u"x\ufffc"));
        EXPECT_EQ(keeper.textToStore(box), u(u"a\u2028\u2029\ufdd0\ufdd1x\ufffcb"))
            << "way " << way;
        // Each is one character: Backspace removes the last one.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClick(&box, Qt::Key_Backspace);
        EXPECT_EQ(keeper.textToStore(box), u(u"a\u2028\u2029\ufdd0b")) << "way " << way;
        ++way;
    }
}

TEST(MemoKeeper, PastedLineBreaksOfEveryKindAreCrLf) {
    MemoBox box;
    MemoKeeper keeper;
    keeper.load(box, QString());
    QGuiApplication::clipboard()->setText(
        u(u"1\r\n2\n3\r4\u2029"
          u"5\n"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(keeper.textToStore(box), u(u"1\r\n2\r\n3\r\n4\u2029"
                                         u"5\r\n"));
}

// Copying from the memo and pasting it back gives the same characters.
TEST(MemoKeeper, CopiedTextPastesBackUnchanged) {
    const QString stored = u(u"東京\r\n\u2029港区\ufdd0\u00a0");
    MemoBox box;
    MemoKeeper keeper;
    keeper.load(box, stored);
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u(u"東京\n\u2029港区\ufdd0\u00a0"));
    box.moveCursor(QTextCursor::End);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(keeper.textToStore(box), stored + stored);
}

TEST(MemoKeeper, UndoingAnEditRestoresTheStoredText) {
    MemoBox box;
    MemoKeeper keeper;
    keeper.load(box, u(u"a\r\nb\rc\u2029"));
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("x"));
    ASSERT_NE(keeper.textToStore(box), u(u"a\r\nb\rc\u2029"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(keeper.textToStore(box), u(u"a\r\nb\rc\u2029"));
    // Loading is no undo step.
    box.undo();
    box.undo();
    EXPECT_EQ(keeper.textToStore(box), u(u"a\r\nb\rc\u2029"));
    EXPECT_EQ(box.toPlainText(), u(u"a\nb\nc\ufffc"));
}

// A long line wraps anywhere without shaping, so it opens at once; short
// lines keep the word wrap.
TEST(MemoBox, ALongLineWrapsAnywhere) {
    MemoBox box;
    MemoKeeper keeper;
    keeper.load(box, QString(100, u'a') + QStringLiteral("\r\n") + QString(9000, u'b'));
    EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_NE(box.font().styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping);
    const struct {
        const char* way;
        std::function<void(MemoBox&)> enter;
    } ways[] = {
        {"load", [](MemoBox& b) { MemoKeeper().load(b, QString(20000, u'a')); }},
        {"paste",
         [](MemoBox& b) {
             QGuiApplication::clipboard()->setText(QString(20000, u'b'));
             QTest::keyClick(&b, Qt::Key_V, Qt::ControlModifier);
         }},
        {"typing onto a long line",
         [](MemoBox& b) {
             b.setPlainText(QString(kLongMemoLine, u'c'));
             b.moveCursor(QTextCursor::End);
             QTest::keyClicks(&b, QStringLiteral("dd"));
         }},
    };
    for (const auto& w : ways) {
        MemoBox longLine;
        w.enter(longLine);
        EXPECT_EQ(longLine.wordWrapMode(), QTextOption::WrapAnywhere) << w.way;
        EXPECT_EQ(longLine.font().styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping)
            << w.way;
        EXPECT_FALSE(longLine.font().kerning()) << w.way;
    }
}

// Typing into a box before it is shown works on the memo.
TEST(MemoBox, TypingBeforeTheBoxIsShownEditsTheMemo) {
    MemoBox box;
    MemoKeeper keeper;
    keeper.load(box, QString(20000, u'y'));
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("z"));
    EXPECT_EQ(keeper.textToStore(box), QString(20000, u'y') + u'z');
}

}  // namespace
}  // namespace adr
