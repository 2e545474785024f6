/*
 * Follows memo texts from the table into the memo box and back, and compares what is stored with
 * what was read, typed or pasted. The box shows line breaks as LF while the table holds CR LF, so
 * expected texts are converted before they are compared. Tests that seed a row also change the
 * phone, and their store passes the overwrite question, which the fixture answers with OK.
 */
#include <QClipboard>
#include <QGuiApplication>

#include "entry_fixture.h"

namespace adr::test {
namespace {

using EntryMemo = EntryTest;

// Lines of an address book memo, CR LF or LF between them, up to at least `bytes` of UTF-8.
QString bigMemo(qsizetype bytes, const QString& lineEnd) {
    QString memo;
    // Counts UTF-8 bytes, because the string's own size() counts UTF-16 units and falls far short
    // of that for Japanese text.
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        const QString line = QStringLiteral("東京都港区芝公園%1丁目 ｻﾝﾌﾟﾙﾋﾞﾙ %2F Tel 03-%3")
                                 .arg(i % 9 + 1)
                                 .arg(i % 40)
                                 .arg(i, 4, 10, QLatin1Char('0'));
        memo += line + lineEnd;
        size += line.toUtf8().size() + lineEnd.size();
    }
    return memo;
}

// A memo of the previous version uses CR LF; changing only the phone writes it back byte for byte.
TEST_F(EntryMemo, AnUneditedMemoIsStoredAsItWasRead) {
    // toPlainText() turns U+2028 into a line feed and U+00A0 into a space, so the third memo
    // cannot be rebuilt from the text the box shows.
    const QString memos[] = {
        QStringLiteral("東京都港区\r\n芝公園1-2-3\r\n"),
        QStringLiteral("\r\n\r\n前後に改行\r\n\r\n"),
        QStringLiteral("lone\rCR, tab\t, bell\x07, no-break\u00a0space, line\u2028separator"),
    };
    for (const QString& memo : memos) {
        SCOPED_TRACE(memo.toStdString());
        // Removes the row of the previous pass, since the name may be stored once only.
        sql(QStringLiteral("DELETE FROM 個人2 WHERE 名前 = 'ﾀﾅｶ'"));
        addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), memo);
        AdrMent* s = openEntry(QStringLiteral("ﾀﾅｶ"));
        ASSERT_NE(s, nullptr);
        type(s->phoneBox(), QStringLiteral("06"));
        pressStore(s);
        EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ")),
                  (Row{QStringLiteral("ﾀﾅｶ"), QStringLiteral("06"), memo}));
        EXPECT_EQ(openEntryScreen(), nullptr);
    }
}

TEST_F(EntryMemo, AnEditedCrLfMemoKeepsCrLf) {
    addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), QStringLiteral("東京都港区\r\n芝公園"));
    AdrMent* s = openEntry(QStringLiteral("ﾀﾅｶ"));
    ASSERT_NE(s, nullptr);
    QPlainTextEdit* memo = s->memoBox();
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Return);
    type(s->phoneBox(), QStringLiteral("06"));
    // Coming back to the box may select its whole text; Ctrl+End drops the selection, or the
    // digits would replace the memo.
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, QStringLiteral("1-2-3"));
    pressStore(s);
    EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ"))->memo,
              QStringLiteral("東京都港区\r\n芝公園\r\n1-2-3"));
}

TEST_F(EntryMemo, AMegabyteMemoStoresAndReadsBackIntact) {
    const QString stored = bigMemo(1 << 20, QStringLiteral("\r\n"));
    addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), stored);
    AdrMent* s = openEntry(QStringLiteral("ﾀﾅｶ"));
    ASSERT_NE(s, nullptr);
    // The box is compared in its own form, with LF alone.
    QString shown = stored;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(s->memoBox()->toPlainText(), shown);
    type(s->phoneBox(), QStringLiteral("06"));
    pressStore(s);
    EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ"))->memo, stored);
}

TEST_F(EntryMemo, AMegabyteMemoPastedIntoANewEntryIsStoredWhole) {
    const QString pasted = bigMemo(1 << 20, QStringLiteral("\n"));
    ASSERT_GE(pasted.toUtf8().size(), 1 << 20);
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    type(s->nameBox(), QStringLiteral("ｻﾄｳ"));
    QGuiApplication::clipboard()->setText(pasted);
    s->memoBox()->setFocus();
    QTest::keyClick(s->memoBox(), Qt::Key_V, Qt::ControlModifier);
    // A paste that was cut short stops the test here, before anything is stored.
    ASSERT_EQ(s->memoBox()->toPlainText().size(), pasted.size());
    pressStore(s);
    // Typed and pasted line breaks are stored as CR LF.
    EXPECT_EQ(storedRow(QStringLiteral("ｻﾄｳ"))->memo,
              QString(pasted).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    // And it opens again whole.
    s = openEntry(QStringLiteral("ｻﾄｳ"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->memoBox()->toPlainText(), pasted);
}

}  // namespace
}  // namespace adr::test
