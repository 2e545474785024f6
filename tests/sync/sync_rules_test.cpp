#include <QDir>

#include "sync/sync_card.h"
#include "sync/sync_error.h"
#include "sync_fixture.h"

namespace adr::test {
namespace {

using SyncRules = SyncTest;

QByteArray etagOf(const QUrl& url) { return http("GET", url).etag; }

// Edits on both sides since the last sync: one version stays the entry, the
// other is kept under a conflict name, here and on the server; the summary
// names it.
TEST_F(SyncRules, EditsOnBothSidesKeepBoth) {
    Folder a;
    a.account(book_);
    const QUrl card =
        phonePut(QStringLiteral("c.vcf"), phoneCard(QStringLiteral("c"), QStringLiteral("木村"),
                                                    QStringLiteral("1"), QStringLiteral("元")));
    a.sync();
    phonePut(QStringLiteral("c.vcf"),
             phoneCard(QStringLiteral("c"), QStringLiteral("木村"), QStringLiteral("1"),
                       QStringLiteral("電話で")),
             etagOf(card));
    a.put(QStringLiteral("木村"), QStringLiteral("2"), QStringLiteral("元"));
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.conflicts, QStringList{QStringLiteral("木村 (競合 2026-12-20)")});
    const Entries expected{
        {QStringLiteral("木村"), {QStringLiteral("1"), QStringLiteral("電話で")}},
        {QStringLiteral("木村 (競合 2026-12-20)"), {QStringLiteral("2"), QStringLiteral("元")}}};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
    Folder b;
    b.account(book_);
    b.sync();
    EXPECT_EQ(b.entries(), expected);
}

// The same edit on both sides is no conflict.
TEST_F(SyncRules, SameEditOnBothSidesIsOne) {
    Folder a;
    a.account(book_);
    const QUrl card =
        phonePut(QStringLiteral("c.vcf"),
                 phoneCard(QStringLiteral("c"), QStringLiteral("木村"), QStringLiteral("1"), {}));
    a.sync();
    phonePut(QStringLiteral("c.vcf"),
             phoneCard(QStringLiteral("c"), QStringLiteral("木村"), QStringLiteral("9"), {}),
             etagOf(card));
    a.put(QStringLiteral("木村"), QStringLiteral("9"), QString());
    EXPECT_TRUE(a.sync().conflicts.isEmpty());
    EXPECT_EQ(a.entries().size(), 1u);
    EXPECT_EQ(serverEntries(), a.entries());
}

// A card deleted on the server deletes an unchanged entry; an entry changed
// here since goes up again as a new card. The reverse: an entry deleted here
// deletes its unchanged card, and a card changed there comes back.
TEST_F(SyncRules, DeletesTravelUnlessTheOtherSideChanged) {
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("消す"), QStringLiteral("1"), {});
    a.put(QStringLiteral("直す"), QStringLiteral("2"), {});
    a.put(QStringLiteral("ここで消す"), QStringLiteral("3"), {});
    a.put(QStringLiteral("向こうで直す"), QStringLiteral("4"), {});
    a.sync();
    Folder b;
    b.account(book_);
    b.sync();
    // b deletes two cards and edits one; a edits one of those b deletes.
    b.remove(QStringLiteral("消す"));
    b.remove(QStringLiteral("直す"));
    b.put(QStringLiteral("向こうで直す"), QStringLiteral("44"), {});
    b.sync();
    a.put(QStringLiteral("直す"), QStringLiteral("22"), {});
    a.remove(QStringLiteral("ここで消す"));
    a.remove(QStringLiteral("向こうで直す"));
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.deletedHere, QStringList{QStringLiteral("消す")});
    EXPECT_EQ(s.deletedThere, QStringList{QStringLiteral("ここで消す")});
    const Entries expected{{QStringLiteral("直す"), {QStringLiteral("22"), {}}},
                           {QStringLiteral("向こうで直す"), {QStringLiteral("44"), {}}}};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
    b.sync();
    EXPECT_EQ(b.entries(), expected);
}

// The first sync of a file with entries against a book with cards merges by
// name (in the list's order): the same become one, those that differ are kept
// as a conflict, the rest travel.
TEST_F(SyncRules, FirstSyncMergesByName) {
    phonePut(QStringLiteral("1.vcf"), phoneCard(QStringLiteral("1"), QStringLiteral("ｵﾅｼﾞ"),
                                                QStringLiteral("1"), QStringLiteral("m")));
    phonePut(QStringLiteral("2.vcf"), phoneCard(QStringLiteral("2"), QStringLiteral("違う"),
                                                QStringLiteral("2"), QStringLiteral("there")));
    phonePut(QStringLiteral("3.vcf"),
             phoneCard(QStringLiteral("3"), QStringLiteral("向こうだけ"), QStringLiteral("3"), {}));
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("オナジ"), QStringLiteral("1"), QStringLiteral("m"));
    a.put(QStringLiteral("違う"), QStringLiteral("2"), QStringLiteral("here"));
    a.put(QStringLiteral("ここだけ"), QStringLiteral("4"), {});
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.conflicts, QStringList{QStringLiteral("違う (競合 2026-12-20)")});
    EXPECT_EQ(s.addedHere, QStringList{QStringLiteral("向こうだけ")});
    const Entries here = a.entries();
    EXPECT_EQ(here.size(), 5u);
    EXPECT_EQ(here.at(QStringLiteral("オナジ")), (Shown{QStringLiteral("1"), QStringLiteral("m")}));
    EXPECT_EQ(here.at(QStringLiteral("違う")),
              (Shown{QStringLiteral("2"), QStringLiteral("there")}));
    EXPECT_EQ(here.at(QStringLiteral("違う (競合 2026-12-20)")),
              (Shown{QStringLiteral("2"), QStringLiteral("here")}));
    // One card for the merged pair, under the server's own name.
    const Entries there = serverEntries();
    EXPECT_EQ(there.size(), 5u);
    EXPECT_EQ(there.count(QStringLiteral("ｵﾅｼﾞ")), 1u);
    EXPECT_EQ(there.count(QStringLiteral("オナジ")), 0u);
    EXPECT_FALSE(a.sync().changedAnything());
}

// A new entry never writes over a card that already holds its place on the
// server: here the card of the same name, renamed there since.
TEST_F(SyncRules, ANewEntryNeverOverwritesACardInItsPlace) {
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("山田"), QStringLiteral("1"), QStringLiteral("a"));
    a.sync();
    // The rename, as a phone makes it: same card, new FN.
    QMap<QString, QString> cards = serverCards();
    ASSERT_EQ(cards.size(), 1);
    QDir folder(server_->folderOf(book_));
    const QString file = folder.entryList({QStringLiteral("*.vcf")}, QDir::Files).front();
    const QUrl url = cardUrl(file);
    QString renamed = cards.first();
    renamed.replace(QStringLiteral("FN:山田"), QStringLiteral("FN:山田 改"));
    phonePut(file, renamed.toUtf8(), http("GET", url).etag);
    Folder b;
    b.account(book_);
    b.put(QStringLiteral("山田"), QStringLiteral("2"), QStringLiteral("b"));
    b.sync();
    const Entries expected{{QStringLiteral("山田"), {QStringLiteral("2"), QStringLiteral("b")}},
                           {QStringLiteral("山田 改"), {QStringLiteral("1"), QStringLiteral("a")}}};
    EXPECT_EQ(b.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
}

struct MassCase {
    const char* what;
    int entries;
    int deleted;
    bool onServer;
    bool stops;
};

class MassDelete : public SyncTest, public ::testing::WithParamInterface<MassCase> {};

// More than half the entries of a side, and more than ten: the sync stops and
// changes nothing, unless allowed.
TEST_P(MassDelete, StopsAndAsks) {
    const MassCase c = GetParam();
    Folder a, b;
    a.account(book_);
    b.account(book_);
    for (int i = 0; i < c.entries; ++i)
        a.put(QStringLiteral("人%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i), {});
    a.sync();
    b.sync();
    for (int i = 0; i < c.deleted; ++i)
        (c.onServer ? b : a).remove(QStringLiteral("人%1").arg(i, 2, 10, QLatin1Char('0')));
    if (c.onServer) b.sync(QUrl(), true);
    const Entries before = a.entries();
    const Entries serverBefore = serverEntries();
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.massDeleteStopped, c.stops);
    if (c.stops) {
        EXPECT_EQ(c.onServer ? s.wouldDeleteHere : s.wouldDeleteThere, c.deleted);
        EXPECT_EQ(a.entries(), before);
        EXPECT_EQ(serverEntries(), serverBefore);
        EXPECT_FALSE(a.sync(QUrl(), true).massDeleteStopped);
    }
    EXPECT_EQ(a.entries().size(), static_cast<std::size_t>(c.entries - c.deleted));
    EXPECT_EQ(serverEntries(), a.entries());
}

INSTANTIATE_TEST_SUITE_P(Sync, MassDelete,
                         ::testing::Values(MassCase{"here_13_of_24", 24, 13, false, true},
                                           MassCase{"there_13_of_24", 24, 13, true, true},
                                           MassCase{"here_12_of_24", 24, 12, false, false},
                                           MassCase{"there_10_of_10", 10, 10, true, false},
                                           MassCase{"here_11_of_11", 11, 11, false, true}),
                         [](const auto& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace adr::test
