// The record of written names that lets a sync read only what changed: it
// must see every writer, and where it cannot be trusted the sync compares all.
#include <QFile>

#include "base/globals.h"
#include "store/connection.h"
#include "store/open_database.h"
#include "store/sync/sync_tables.h"
#include "sync/sync_error.h"
#include "sync_fixture.h"

namespace adr::test {
namespace {

using ChangeRecord = SyncTest;
using Fault = FaultProxy::Fault;

QString count(Folder& f, const QString& sql) {
    f.enter();
    Connection db = Connection::open(DB_CONNECT);
    return db.scalar(sql);
}

QString triggers(Folder& f) {
    return count(f, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"));
}

QString recordTables(Folder& f) {
    return count(
        f, QStringLiteral(
               "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '同期変更'"));
}

// Kept only while there is an account: writes without one pay nothing.
TEST_F(ChangeRecord, LivesWhileAnAccountDoesAndIsEmptyAfterASync) {
    Folder a;
    a.put(QStringLiteral("A"), QStringLiteral("1"), QString());
    EXPECT_EQ(triggers(a), QStringLiteral("0"));
    a.account(book_);
    a.sync();
    EXPECT_EQ(triggers(a), QStringLiteral("3"));
    EXPECT_EQ(count(a, QStringLiteral("SELECT count(*) FROM 同期変更")), QStringLiteral("0"));
    a.put(QStringLiteral("B"), QStringLiteral("2"), QString());
    EXPECT_EQ(count(a, QStringLiteral("SELECT group_concat(名前) FROM 同期変更")),
              QStringLiteral("B"));

    a.enter();
    {
        Connection db = Connection::open(DB_CONNECT);
        removeSyncAccount(db);
    }
    EXPECT_EQ(triggers(a), QStringLiteral("0"));
    EXPECT_EQ(recordTables(a), QStringLiteral("0"));
    a.put(QStringLiteral("C"), QStringLiteral("3"), QString());
    EXPECT_EQ(a.entries().size(), 2u + 1u);
}

// A sync that finds nothing changed on either side leaves the file as it was:
// no commit, and so no wait for the disk.
TEST_F(ChangeRecord, NothingChangedWritesNothing) {
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("x"));
    a.sync();
    a.sync();  // its token comes after this side's own uploads: the server lists nothing
    const auto bytes = [&] {
        QFile f(a.dir() + u'/' + DB_FILE);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray before = bytes();
    EXPECT_FALSE(a.sync().changedAnything());
    EXPECT_EQ(bytes(), before);
    a.sql(QStringLiteral("UPDATE 個人2 SET 内容 = 'y' WHERE 名前 = 'A'"));
    EXPECT_EQ(a.sync().changedThere, QStringList{QStringLiteral("A")});
}

// Triggers dropped by hand: the writes meanwhile are found by comparing every
// entry, also when the first sync after it fails before it gets that far.
TEST_F(ChangeRecord, WritesWhileTheTriggersWereGoneStillTravel) {
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("x"));
    a.put(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("y"));
    a.put(QStringLiteral("C"), QStringLiteral("3"), QStringLiteral("z"));
    a.sync();
    a.sync();  // its token comes after this side's own uploads: the server lists nothing
    a.sql(QStringLiteral("DROP TRIGGER 同期変更_変更"));
    a.sql(QStringLiteral("DROP TRIGGER 同期変更_削除"));
    a.sql(QStringLiteral("UPDATE 個人2 SET 内容 = 'shell' WHERE 名前 = 'A'"));
    a.sql(QStringLiteral("DELETE FROM 個人2 WHERE 名前 = 'B'"));

    FaultProxy proxy(server_->port());
    proxy.arm(Fault::GoAway, "REPORT");
    EXPECT_THROW(a.sync(via(proxy)), SyncError);

    const SyncSummary s = a.sync();
    EXPECT_EQ(s.changedThere, QStringList{QStringLiteral("A")});
    EXPECT_EQ(s.deletedThere, QStringList{QStringLiteral("B")});
    EXPECT_EQ(serverEntries(), a.entries());
    EXPECT_EQ(triggers(a), QStringLiteral("3"));
}

// A write by another program while the sync runs is not forgotten with the
// names the sync dealt with: the next sync sends it.
TEST_F(ChangeRecord, AWriteDuringTheSyncTravelsNextTime) {
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("x"));
    a.sync();
    a.sync();  // its token comes after this side's own uploads: the server lists nothing
    a.put(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("y"));
    FaultProxy proxy(server_->port());
    proxy.before("PUT", [&] {
        a.sql(QStringLiteral("UPDATE 個人2 SET 内容 = 'meanwhile' WHERE 名前 = 'A'"));
    });
    EXPECT_EQ(a.sync(via(proxy)).addedThere, QStringList{QStringLiteral("B")});
    EXPECT_EQ(a.sync().changedThere, QStringList{QStringLiteral("A")});
    EXPECT_EQ(serverEntries()[QStringLiteral("A")].memo, QStringLiteral("meanwhile"));
}

// INSERT OR REPLACE of a name equal in the list's order to a stored one
// deletes that row without its delete trigger; the sync still sees it go.
TEST_F(ChangeRecord, ARowTakenAwayByReplaceIsSeen) {
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("ﾀﾅｶ"), QStringLiteral("1"), QString());
    a.sync();
    a.sync();  // its token comes after this side's own uploads: the server lists nothing
    a.put(QStringLiteral("タナカ"), QStringLiteral("2"), QString());
    ASSERT_EQ(a.entries().size(), 1u);
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.deletedThere, QStringList{QStringLiteral("ﾀﾅｶ")});
    EXPECT_EQ(s.addedThere, QStringList{QStringLiteral("タナカ")});
    EXPECT_EQ(serverEntries(), a.entries());
}

}  // namespace
}  // namespace adr::test
