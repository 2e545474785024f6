/*
 * Sends made-up Qt drag events to the running list and checks what follows: the question shown,
 * the stored entries, and whether the list window was replaced. SetUp stores 41 entries and starts
 * the program, and threeCards() is built against them, so the expected totals rest on both. A test
 * queues its answers in `messages` before it calls drop(), because drop() also runs the event loop
 * in which the questions come up. The last test enters by OFFER_IMPORT_LATER instead and has to
 * call settle() itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QTableView>
#include <QUrl>

#include "app/import_offer.h"
#include "app/screens.h"
#include "base/trim.h"
#include "base/util_globals.h"
#include "exchange_fixture.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_grid.h"

// Contact files dropped onto the list, or named when the program starts: one
// question per file, then the list rebuilt on the first name added.
namespace adr::test {
namespace {

// The position is what answerChoice() takes: 0 adds only, 1 adds and overwrites, 2 cancels.
const QStringList kChoices = {QStringLiteral("追加のみ"), QStringLiteral("追加と上書き"),
                              QStringLiteral("キャンセル")};

// `fn` and `tel` go in as they are, without escaping, so a comma, semicolon, backslash or line
// break in them would change the card.
QByteArray card(const QByteArray& fn, const QByteArray& tel) {
    return "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + fn + "\r\nTEL:" + tel + "\r\nEND:VCARD\r\n";
}

class ImportDrop : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // Gives ﾒｲﾎﾞ00 to ﾒｲﾎﾞ39, padded to two digits. With 山田 below that makes the 41 entries
        // from which the tests count.
        for (int i = 0; i < 40; ++i)
            put({QStringLiteral("ﾒｲﾎﾞ%1").arg(i, 2, 10, QLatin1Char('0')), QString(), QString()});
        put({QStringLiteral("山田"), QStringLiteral("元の電話"), QString()});
        startProgram();
        ASSERT_NE(ADR_LIST_FORM(), nullptr);
        // Starts the count afresh, so that `messages.shown` holds what the test itself brings
        // about.
        messages.clear();
    }
    // Looked up anew at each call, since an import can replace the form and a kept pointer would
    // then dangle.
    static QTableView* grid() { return ADR_LIST_FORM() ? ADR_LIST_FORM()->grid() : nullptr; }
    static QString currentName() {
        return trimSpaces(
            grid()->model()->index(grid()->currentIndex().row(), 0).data().toString());
    }
    // Drags `files` over the list's rows and drops them there, as a file manager
    // does; true when the drag was taken.
    static bool drop(const QStringList& files) {
        // The events keep only a pointer to this object, so it has to outlive both of them.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QWidget* target = grid()->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A target that refuses the enter event gets no drop, as in a real drag.
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        // The question comes up after the drop event has returned, so without this the caller
        // would check too early.
        settle();
        return dropped.isAccepted();
    }
    // Runs the question the drop leaves for the event loop, and the list's timer.
    static void settle() {
        // A fixed wait of 150 ms rather than a wait for some result, because several tests expect
        // that nothing happens.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QString phoneOf(const QString& name) {
        for (const Person& p : stored())
            if (p.name == name) return p.phone;
        // Keeps a missing entry apart from one whose phone is empty.
        return QStringLiteral("<none>");
    }
    // One name that SetUp stored and two new ones. ﾒｲﾎﾞ17ﾂｷﾞ comes before ﾒｲﾎﾞ03ﾂｷﾞ in the file,
    // against their order in the list, so the current row tells which of the two orders decided.
    QString threeCards() {
        return writeFile(
            QStringLiteral("電話帳.vcf"),
            card("山田", "新しい電話") + card("ﾒｲﾎﾞ17ﾂｷﾞ", "1") + card("ﾒｲﾎﾞ03ﾂｷﾞ", "2"));
    }
};

TEST_F(ImportDrop, AsksWithTheCountsAddsOnlyAndStandsOnTheFirstAddedName) {
    const QString file = threeCards();
    QPointer<AdrList> old = ADR_LIST_FORM();
    messages.answerChoice(0);
    ASSERT_TRUE(drop({file}));
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join('\n').toStdString();
    const ShownMessage& asked = messages.shown.front();
    EXPECT_EQ(asked.choices, kChoices);
    EXPECT_TRUE(
        asked.text.startsWith(QStringLiteral("電話帳.vcfを取り込みます\r\n\r\n"
                                             "追加する名前: 2件\r\n"
                                             "既にある名前: 1件（山田）")))
        << asked.text.toStdString();
    // 41 entries and the two new names; 山田 was there already.
    EXPECT_EQ(stored().size(), 43u);
    EXPECT_EQ(phoneOf(QStringLiteral("山田")), QStringLiteral("元の電話"));
    // A QPointer turns null when its object is deleted, which shows that the old form is gone.
    EXPECT_TRUE(old.isNull());  // rebuilt
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(grid()->model()->rowCount(), 43);
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ17ﾂｷﾞ"));
    EXPECT_EQ(JUMP_PENDING, 0);
}

TEST_F(ImportDrop, OverwriteWritesOverTheNamesAlreadyThere) {
    messages.answerChoice(1);
    ASSERT_TRUE(drop({threeCards()}));
    // The same total as with adding only, since overwriting 山田 changes a row and adds none.
    EXPECT_EQ(stored().size(), 43u);
    EXPECT_EQ(phoneOf(QStringLiteral("山田")), QStringLiteral("新しい電話"));
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ17ﾂｷﾞ"));
}

TEST_F(ImportDrop, CancelStoresNothingAndLeavesTheListAsItWas) {
    QPointer<AdrList> old = ADR_LIST_FORM();
    const QString second = writeFile(QStringLiteral("b.vcf"), card("別の人", "9"));
    messages.answerChoice(2);
    ASSERT_TRUE(drop({threeCards(), second}));
    EXPECT_EQ(messages.shown.size(), 1u);  // the files after it are passed over too
    EXPECT_EQ(stored().size(), 41u);
    // Had the list been rebuilt, `old` would be null and differ from the new form.
    EXPECT_EQ(ADR_LIST_FORM(), old.data());
}

TEST_F(ImportDrop, EachFileIsAskedAboutInTurn) {
    const QString csv = writeFile(QStringLiteral("表.csv"), "名前,電話\r\n佐藤,3\r\n山田,4\r\n");
    // The answers are used in the order queued: add only for the cards, overwrite for the table.
    messages.answerChoice(0);
    messages.answerChoice(1);
    ASSERT_TRUE(drop({threeCards(), csv}));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[1].text.contains(QStringLiteral("表.csvを取り込みます")));
    // 41, two from the cards and 佐藤 from the table. 山田 keeps its phone through the first file and
    // gets "4" from the second.
    EXPECT_EQ(stored().size(), 44u);
    EXPECT_EQ(phoneOf(QStringLiteral("山田")), QStringLiteral("4"));
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ17ﾂｷﾞ"));  // the first file's first new name
}

TEST_F(ImportDrop, AFileThatCannotBeReadIsShownAndStoresNothing) {
    const QString bad =
        writeFile(QStringLiteral("壊れ.csv"), "名前,電話,内容\r\n新人,1,a\r\n二人目,2\r\n");
    QPointer<AdrList> old = ADR_LIST_FORM();
    ASSERT_TRUE(drop({bad}));
    ASSERT_EQ(messages.shown.size(), 1u);
    // A message without choices is a notice, not a question, so no answer was queued for it.
    EXPECT_TRUE(messages.shown[0].choices.isEmpty());
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("壊れ.csv の 3 行目：")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(stored().size(), 41u);
    EXPECT_EQ(ADR_LIST_FORM(), old.data());
}

TEST_F(ImportDrop, OtherFilesAreNotTaken) {
    // The content is a proper card, so it is the name memo.txt that keeps the file from being
    // taken.
    const QString text = writeFile(QStringLiteral("memo.txt"), card("名前", "1"));
    EXPECT_FALSE(drop({text}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(stored().size(), 41u);
}

TEST_F(ImportDrop, FilesNamedAtTheStartAreOfferedTheSameWay) {
    messages.answerChoice(0);
    OFFER_IMPORT_LATER({threeCards()});
    EXPECT_TRUE(messages.shown.empty());  // not before the event loop runs
    settle();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].choices, kChoices);
    EXPECT_EQ(stored().size(), 43u);
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ17ﾂｷﾞ"));
}

}  // namespace
}  // namespace adr::test
