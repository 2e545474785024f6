#include <QProcess>
#include <QThread>

#include "store/connection.h"
#include "store/sync/sync_tables.h"
#include "sync/sync_card.h"
#include "sync/sync_error.h"
#include "sync_fixture.h"

namespace adr::test {
namespace {

using SyncFaults = SyncTest;
using Fault = FaultProxy::Fault;

Entries three() {
    return {{QStringLiteral("一"), {QStringLiteral("1"), QStringLiteral("a")}},
            {QStringLiteral("二"), {QStringLiteral("2"), QStringLiteral("b")}},
            {QStringLiteral("三"), {QStringLiteral("3"), QStringLiteral("c")}}};
}

void fill(Folder& f, const Entries& entries) {
    for (const auto& [name, e] : entries) f.put(name, e.phone, e.memo);
}

// A create whose answer is lost is stored on the server once: the href and UID
// were chosen before the PUT, and the retry finds the card.
TEST_F(SyncFaults, LostCreateAnswerStoresOnce) {
    Folder a;
    a.account(book_);
    fill(a, three());
    FaultProxy proxy(server_->port());
    proxy.arm(Fault::LoseAnswer, "PUT");
    try {
        a.sync(via(proxy));
    } catch (const SyncError&) {
        // The lost answer may fail this sync; the next one must put it right.
    }
    EXPECT_EQ(proxy.faultsDone, 1);
    EXPECT_EQ(serverCards().size(), 3u);
    a.sync();
    EXPECT_EQ(serverEntries(), three());
    EXPECT_EQ(a.entries(), three());
    EXPECT_FALSE(a.sync().changedAnything());
    // Another folder sees each entry once.
    Folder b;
    b.account(book_);
    b.sync();
    EXPECT_EQ(b.entries(), three());
}

struct ListingFault {
    const char* what;
    Fault fault;
};

class ListingFaults : public SyncTest, public ::testing::WithParamInterface<ListingFault> {};

// A listing that fails, is cut part-way or holds an error deletes nothing, also
// where the whole book is listed (no sync token), so that missing cards would
// look deleted.
TEST_P(ListingFaults, DeleteNothing) {
    Folder a;
    a.account(book_);
    fill(a, three());
    a.sync();
    {
        a.enter();
        Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
        writeSyncMarks(db, QString(), QString());
    }
    FaultProxy proxy(server_->port());
    proxy.arm(GetParam().fault, "REPORT");
    EXPECT_THROW(a.sync(via(proxy)), SyncError);
    EXPECT_EQ(proxy.faultsDone, 1);
    EXPECT_EQ(a.entries(), three());
    EXPECT_EQ(serverEntries(), three());
    EXPECT_FALSE(a.sync().changedAnything());
}

INSTANTIATE_TEST_SUITE_P(Sync, ListingFaults,
                         ::testing::Values(ListingFault{"cut", Fault::CutBody},
                                           ListingFault{"error", Fault::ServerError},
                                           ListingFault{"propstat", Fault::ErrorPropstat}),
                         [](const auto& param) { return std::string(param.param.what); });

// A cut listing of changes since the token loses no deletion either: the next
// sync makes it.
TEST_F(SyncFaults, CutChangeListingThenDeletes) {
    Folder a;
    a.account(book_);
    fill(a, three());
    a.sync();
    Folder b;
    b.account(book_);
    b.sync();
    b.remove(QStringLiteral("二"));
    b.put(QStringLiteral("一"), QStringLiteral("11"), QStringLiteral("a"));
    b.sync();
    FaultProxy proxy(server_->port());
    proxy.arm(Fault::CutBody, "REPORT");
    EXPECT_THROW(a.sync(via(proxy)), SyncError);
    EXPECT_EQ(a.entries(), three());
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.deletedHere, QStringList{QStringLiteral("二")});
    EXPECT_EQ(s.changedHere, QStringList{QStringLiteral("一")});
    EXPECT_EQ(a.entries(), b.entries());
}

// A 412 means the card changed meanwhile: both versions are kept.
TEST_F(SyncFaults, PreconditionFailedOnPutKeepsBoth) {
    Folder a;
    a.account(book_);
    fill(a, three());
    a.sync();
    a.put(QStringLiteral("一"), QStringLiteral("1"), QStringLiteral("mine"));
    FaultProxy proxy(server_->port());
    proxy.before("PUT", [&] {
        Folder phone;  // writes as another client right between listing and PUT
        phone.account(book_);
        phone.sync();
        phone.put(QStringLiteral("一"), QStringLiteral("1"), QStringLiteral("theirs"));
        phone.sync();
    });
    const SyncSummary s = a.sync(via(proxy));
    EXPECT_EQ(s.conflicts, QStringList{QStringLiteral("一 (競合 2026-12-20)")});
    Entries expected = three();
    expected[QStringLiteral("一")].memo = QStringLiteral("theirs");
    expected[QStringLiteral("一 (競合 2026-12-20)")] = {QStringLiteral("1"),
                                                        QStringLiteral("mine")};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
}

// A DELETE refused with 412 brings the changed card back here.
TEST_F(SyncFaults, PreconditionFailedOnDeleteRestores) {
    Folder a;
    a.account(book_);
    fill(a, three());
    a.sync();
    a.remove(QStringLiteral("二"));
    FaultProxy proxy(server_->port());
    proxy.before("DELETE", [&] {
        Folder phone;
        phone.account(book_);
        phone.sync();
        phone.put(QStringLiteral("二"), QStringLiteral("22"), QStringLiteral("b"));
        phone.sync();
    });
    a.sync(via(proxy));
    Entries expected = three();
    expected[QStringLiteral("二")].phone = QStringLiteral("22");
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
}

// The network going away part-way leaves a whole file, and the next sync ends
// with both sides equal and nothing doubled.
TEST_F(SyncFaults, NetworkGonePartWayConverges) {
    Folder a;
    a.account(book_);
    Entries many;
    for (int i = 0; i < 30; ++i)
        many[QStringLiteral("人 %1").arg(i)] = {QString::number(i), QStringLiteral("m")};
    fill(a, many);
    FaultProxy proxy(server_->port());
    proxy.arm(Fault::GoAway, "PUT", 8);
    EXPECT_THROW(a.sync(via(proxy)), SyncError);
    EXPECT_LT(serverCards().size(), many.size());
    a.sync();
    EXPECT_EQ(serverEntries(), many);
    EXPECT_EQ(a.entries(), many);
    Folder b;
    b.account(book_);
    b.sync();
    EXPECT_EQ(b.entries(), many);
}

// The program killed at any moment of a sync leaves a data file that passes
// the integrity check, and the next sync converges.
TEST_F(SyncFaults, KilledSyncConverges) {
    Folder a;
    a.account(book_);
    Entries many;
    for (int i = 0; i < 300; ++i)
        many[QStringLiteral("人 %1").arg(i, 3, 10, QLatin1Char('0'))] = {QString::number(i),
                                                                         QStringLiteral("m")};
    fill(a, many);
    for (int delayMs : {30, 80, 150, 250, 400}) {
        QProcess p;
        p.setWorkingDirectory(a.dir());
        p.start(QStringLiteral(ADR_KOJIN_PATH),
                {QStringLiteral("--sync"), QStringLiteral("--password-stdin")});
        ASSERT_TRUE(p.waitForStarted());
        p.write((RadicaleServer::password() + u'\n').toUtf8());
        p.closeWriteChannel();
        QThread::msleep(static_cast<unsigned long>(delayMs));
        p.kill();
        p.waitForFinished();
        a.enter();
        Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }
    a.sync();
    EXPECT_EQ(a.entries(), many);
    EXPECT_EQ(serverEntries(), many);
    EXPECT_FALSE(a.sync().changedAnything());
}

}  // namespace
}  // namespace adr::test
