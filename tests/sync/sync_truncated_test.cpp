#include "store/connection.h"
#include "store/sync/sync_tables.h"
#include "sync/sync_error.h"
#include "sync_fixture.h"

// A sync-collection answer the server cut (507 on the book, RFC 6578 3.6) means
// more to come: the rest is asked for with the token given, and what a cut
// listing leaves out is never taken for deleted.
namespace adr::test {
namespace {

using Fault = FaultProxy::Fault;
using SyncTruncated = SyncTest;

void forgetToken(Folder& f) {
    f.enter();
    Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
    writeSyncMarks(db, QString(), QString());
}

Entries phoneCards(int n) {
    Entries e;
    for (int i = 0; i < n; ++i)
        e[QStringLiteral("電話 %1").arg(i)] = {QString::number(i), QStringLiteral("m%1").arg(i)};
    return e;
}

// The first sync (no token): every card arrives once, this side's entries go
// up, the one of the same name is merged, nothing is doubled.
TEST_F(SyncTruncated, TheFirstSyncGetsTheWholeBook) {
    const Entries cards = phoneCards(8);
    int i = 0;
    for (const auto& [name, e] : cards) {
        phonePut(QStringLiteral("c%1.vcf").arg(i),
                 phoneCard(QStringLiteral("c%1").arg(i), name, e.phone, e.memo));
        ++i;
    }
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("電話 7"), QStringLiteral("7"), QStringLiteral("m7"));
    a.put(QStringLiteral("ここだけ"), QStringLiteral("9"), QString());
    FaultProxy proxy(server_->port());
    proxy.arm(Fault::Truncate, "REPORT");
    const SyncSummary s = a.sync(via(proxy));
    EXPECT_EQ(proxy.faultsDone, 1);
    EXPECT_EQ(proxy.syncCollections, 2) << "asked again after the cut answer";
    EXPECT_EQ(s.addedHere.size(), 7);
    EXPECT_EQ(s.addedThere, QStringList{QStringLiteral("ここだけ")});
    Entries expected = cards;
    expected[QStringLiteral("ここだけ")] = {QStringLiteral("9"), QString()};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
    EXPECT_FALSE(a.sync().changedAnything());
}

// A whole listing (no token kept) cut part-way: the cards it leaves out are
// not deleted here.
TEST_F(SyncTruncated, WhatACutListingLeavesOutIsNotDeleted) {
    Folder a;
    a.account(book_);
    const Entries entries = phoneCards(12);
    for (const auto& [name, e] : entries) a.put(name, e.phone, e.memo);
    a.sync();
    forgetToken(a);
    FaultProxy proxy(server_->port());
    proxy.arm(Fault::Truncate, "REPORT");
    const SyncSummary s = a.sync(via(proxy));
    EXPECT_EQ(proxy.faultsDone, 1);
    EXPECT_FALSE(s.changedAnything());
    EXPECT_EQ(a.entries(), entries);
    EXPECT_EQ(serverEntries(), entries);
}

// Changes since the token, cut part-way: adds, edits and deletes on the other
// side all arrive, the deletes only where the server said so.
TEST_F(SyncTruncated, ChangesSinceTheTokenAllArrive) {
    Folder a, b;
    a.account(book_);
    b.account(book_);
    for (const auto& [name, e] : phoneCards(10)) a.put(name, e.phone, e.memo);
    a.sync();
    b.sync();
    b.remove(QStringLiteral("電話 1"));
    b.remove(QStringLiteral("電話 2"));
    b.put(QStringLiteral("電話 3"), QStringLiteral("33"), QStringLiteral("m3"));
    b.put(QStringLiteral("電話 4"), QStringLiteral("4"), QStringLiteral("書き換え"));
    b.put(QStringLiteral("新しい"), QStringLiteral("1"), QString());
    b.sync();
    FaultProxy proxy(server_->port());
    proxy.arm(Fault::Truncate, "REPORT");
    const SyncSummary s = a.sync(via(proxy));
    EXPECT_EQ(proxy.syncCollections, 2);
    QStringList deleted = s.deletedHere;
    deleted.sort();
    EXPECT_EQ(deleted, (QStringList{QStringLiteral("電話 1"), QStringLiteral("電話 2")}));
    EXPECT_EQ(s.changedHere.size(), 2);
    EXPECT_EQ(s.addedHere, QStringList{QStringLiteral("新しい")});
    EXPECT_EQ(a.entries(), b.entries());
    EXPECT_EQ(serverEntries(), b.entries());
}

// A server that cuts every answer: the sync stops with a reason, deleting and
// changing nothing; the next one through a sound server goes on as usual.
TEST_F(SyncTruncated, AServerThatNeverFinishesStopsTheSync) {
    for (const bool withToken : {true, false}) {
        SCOPED_TRACE(withToken ? "changes since the token" : "the whole book");
        book_ = makeBook();
        Folder a;
        a.account(book_);
        const Entries entries = phoneCards(6);
        for (const auto& [name, e] : entries) a.put(name, e.phone, e.memo);
        a.sync();
        if (!withToken) forgetToken(a);
        FaultProxy proxy(server_->port());
        proxy.arm(Fault::TruncateForever, "REPORT");
        try {
            a.sync(via(proxy));
            ADD_FAILURE() << "a listing that never ends was taken";
        } catch (const SyncError& e) {
            EXPECT_TRUE(e.reason().startsWith(QStringLiteral("サーバーの一覧が終わりません")))
                << e.reason().toStdString();
        }
        EXPECT_GE(proxy.faultsDone, 2);
        EXPECT_EQ(a.entries(), entries);
        EXPECT_EQ(serverEntries(), entries);
        EXPECT_FALSE(a.sync().changedAnything());
    }
}

}  // namespace
}  // namespace adr::test
