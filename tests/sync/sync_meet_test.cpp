#include "sync_fixture.h"

// Changes of several sides that meet in one sync: what the random mix found.
namespace adr::test {
namespace {

using SyncMeet = SyncTest;

const QString kCopy = QStringLiteral("木村 (競合 2026-12-20)");

QByteArray etagOf(const QUrl& url) { return http("GET", url).etag; }

// All three edit one entry: each folder keeps its own text as a conflict copy,
// and the second copy is not named like the first, which arrives in the same
// sync (two cards of one name would be suffixed differently in each folder).
TEST_F(SyncMeet, TwoConflictCopiesOfOneEntryGetTwoNames) {
    const QUrl card =
        phonePut(QStringLiteral("c.vcf"), phoneCard(QStringLiteral("c"), QStringLiteral("木村"),
                                                    QStringLiteral("1"), QStringLiteral("元")));
    Folder a, b;
    a.account(book_);
    b.account(book_);
    a.sync();
    b.sync();
    phonePut(QStringLiteral("c.vcf"),
             phoneCard(QStringLiteral("c"), QStringLiteral("木村"), QStringLiteral("1"),
                       QStringLiteral("電話で")),
             etagOf(card));
    a.put(QStringLiteral("木村"), QStringLiteral("1"), QStringLiteral("Aで"));
    b.put(QStringLiteral("木村"), QStringLiteral("1"), QStringLiteral("Bで"));
    EXPECT_EQ(a.sync().conflicts, QStringList{kCopy});
    EXPECT_EQ(b.sync().conflicts, QStringList{kCopy + QStringLiteral(" (2)")});
    a.sync();
    const Entries expected{
        {QStringLiteral("木村"), {QStringLiteral("1"), QStringLiteral("電話で")}},
        {kCopy, {QStringLiteral("1"), QStringLiteral("Aで")}},
        {kCopy + QStringLiteral(" (2)"), {QStringLiteral("1"), QStringLiteral("Bで")}}};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(b.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
}

// Both folders edit an entry whose card the phone deleted: the first sends it
// again as a new card; the second meets that card under the same name and
// merges with it (a conflict), instead of a second card of the same name.
TEST_F(SyncMeet, AnEntrySentAgainMeetsTheOtherFoldersEdit) {
    const QUrl card =
        phonePut(QStringLiteral("c.vcf"), phoneCard(QStringLiteral("c"), QStringLiteral("木村"),
                                                    QStringLiteral("1"), QStringLiteral("元")));
    Folder a, b;
    a.account(book_);
    b.account(book_);
    a.sync();
    b.sync();
    EXPECT_EQ(http("DELETE", card, {}, {{"If-Match", etagOf(card)}}).status / 100, 2);
    a.put(QStringLiteral("木村"), QStringLiteral("1"), QStringLiteral("Aで"));
    b.put(QStringLiteral("木村"), QStringLiteral("1"), QStringLiteral("Bで"));
    a.sync();
    EXPECT_EQ(b.sync().conflicts, QStringList{kCopy});
    a.sync();
    const Entries expected{{QStringLiteral("木村"), {QStringLiteral("1"), QStringLiteral("Aで")}},
                           {kCopy, {QStringLiteral("1"), QStringLiteral("Bで")}}};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(b.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
}

// An entry renamed here to the name of a card that arrives in the same sync is
// merged with that card by name; the old card then goes as a delete.
TEST_F(SyncMeet, ARenameOntoAnArrivingCardMergesWithIt) {
    Folder a, b;
    a.account(book_);
    b.account(book_);
    a.put(QStringLiteral("山田"), QStringLiteral("1"), QStringLiteral("m"));
    a.sync();
    b.sync();
    b.put(QStringLiteral("山田 花子"), QStringLiteral("2"), QStringLiteral("b"));
    b.sync();
    a.sql(QStringLiteral("UPDATE 個人2 SET 名前 = ? WHERE 名前 = ?"),
          {QStringLiteral("山田 花子"), QStringLiteral("山田")});
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.deletedThere, QStringList{QStringLiteral("山田")});
    EXPECT_EQ(s.conflicts, QStringList{QStringLiteral("山田 花子 (競合 2026-12-20)")});
    b.sync();
    const Entries expected{
        {QStringLiteral("山田 花子"), {QStringLiteral("2"), QStringLiteral("b")}},
        {QStringLiteral("山田 花子 (競合 2026-12-20)"),
         {QStringLiteral("1"), QStringLiteral("m")}}};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(b.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
}

}  // namespace
}  // namespace adr::test
