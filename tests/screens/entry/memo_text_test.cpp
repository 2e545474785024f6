#include "screens/entry/memo_text.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "qstring_print.h"

namespace adr {
namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

TEST(MemoLineEnds, TheStoredLineEndIsCrLfWhenTheMemoHoldsOne) {
    const struct {
        const char16_t* stored;
        const char16_t* lineEnd;
    } cases[] = {
        {u"", u"\n"},         {u"one line", u"\n"},    {u"a\nb", u"\n"},
        {u"a\r\nb", u"\r\n"}, {u"a\nb\r\nc", u"\r\n"}, {u"a\rb", u"\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lineEndOf(u(c.stored)), u(c.lineEnd)) << u(c.stored).toStdString();
}

TEST(MemoLineEnds, WithLineEndsWritesEveryBreak) {
    EXPECT_EQ(withLineEnds(u(u"a\nb\n\nc\n"), u(u"\r\n")), u(u"a\r\nb\r\n\r\nc\r\n"));
    EXPECT_EQ(withLineEnds(u(u"a\nb"), u(u"\n")), u(u"a\nb"));
    EXPECT_EQ(withLineEnds(u(u""), u(u"\r\n")), QString());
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
        u"tab\tbell\x07"
        u"esc\x1b",
        u"",
        u"  spaces stay here  ",
    };
    for (const char16_t* s : stored) {
        QPlainTextEdit box;
        MemoKeeper keeper;
        keeper.load(box, u(s));
        EXPECT_EQ(keeper.textToStore(box), u(s)) << u(s).toStdString();
    }
}

TEST(MemoKeeper, AnEditedMemoKeepsTheLineEndsOfTheStoredOne) {
    const struct {
        const char16_t* stored;
        const char16_t* expected;  // after typing "!" at the end
    } cases[] = {
        {u"東京都\r\n港区", u"東京都\r\n港区!"},
        {u"a\nb", u"a\nb!"},
        {u"a\rb", u"a\nb!"},  // a lone CR the box turned into a line break
        {u"a\r\nb\nc", u"a\r\nb\r\nc!"},
        {u"", u"!"},
        {u"no\u00a0break", u"no\u00a0break!"},
    };
    for (const auto& c : cases) {
        QPlainTextEdit box;
        MemoKeeper keeper;
        keeper.load(box, u(c.stored));
        box.moveCursor(QTextCursor::End);
        QTest::keyClicks(&box, QStringLiteral("!"));
        EXPECT_EQ(keeper.textToStore(box), u(c.expected)) << u(c.stored).toStdString();
    }
}

// Return makes a paragraph and Shift+Return a line separator; both are line breaks.
TEST(MemoKeeper, TypedLineBreaksTakeTheStoredLineEnd) {
    QPlainTextEdit box;
    MemoKeeper keeper;
    keeper.load(box, u(u"a\r\nb"));
    box.moveCursor(QTextCursor::End);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, QStringLiteral("c"));
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&box, QStringLiteral("d"));
    EXPECT_EQ(keeper.textToStore(box), u(u"a\r\nb\r\nc\r\nd"));
}

TEST(MemoKeeper, UndoingAnEditRestoresTheStoredText) {
    QPlainTextEdit box;
    MemoKeeper keeper;
    keeper.load(box, u(u"a\r\nb\rc"));
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("x"));
    ASSERT_NE(keeper.textToStore(box), u(u"a\r\nb\rc"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(keeper.textToStore(box), u(u"a\r\nb\rc"));
}

}  // namespace
}  // namespace adr
