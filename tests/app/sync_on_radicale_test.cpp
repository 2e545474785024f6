#include <QSignalSpy>

#include "../sync/sync_fixture.h"
#include "app/sync_passwords.h"
#include "app/sync_runner.h"
#include "app/sync_scheduler.h"
#include "app/sync_settings_window.h"
#include "fixtures.h"
#include "sync/sync_error.h"
#include "sync_fakes.h"

// The account window's server check and the open program's background sync,
// against a Radicale server of the test's own.
namespace adr::test {
namespace {

QString segmentOf(const QUrl& book) {
    QString path = book.path();
    while (path.endsWith(u'/')) path.chop(1);
    return path.section(u'/', -1);
}

// What the open program's scheduler did in one sync at start.
struct ScheduledSync {
    bool finished = false;
    SyncOutcome::Result result{};
    qsizetype changed = 0;  // times the list was told that entries changed
    size_t shown = 0;       // messages shown
    QStringList messages;
    bool asked = false;  // the password was asked for
};

class OnRadicale : public SyncTest {
  protected:
    // One background sync of this folder's account at `url`, its password kept.
    static ScheduledSync syncOnce(const QUrl& url) {
        FakeSecrets secrets;
        secrets.kept.insert(secretKey(url.toString(), RadicaleServer::user()),
                            RadicaleServer::password());
        FakePrompt prompt;
        SyncPasswords passwords(secrets, prompt);
        FakeTicker ticker;
        ScriptedMessages messages;
        setMessageService(&messages);
        ScheduledSync run;
        {
            SyncScheduler scheduler(dataFileSyncRunner(), passwords, ticker);
            QSignalSpy finished(&scheduler, &SyncScheduler::syncFinished);
            QSignalSpy changed(&scheduler, &SyncScheduler::entriesChanged);
            scheduler.start();
            run.finished = finished.wait(20000);
            if (run.finished) run.result = finished.front().front().value<SyncOutcome::Result>();
            run.changed = changed.size();
            run.shown = messages.shown.size();
            run.messages = messages.texts();
        }
        setMessageService(nullptr);
        run.asked = !prompt.asked.empty();
        return run;
    }
};

TEST_F(OnRadicale, TheAccountCheckFindsTheBookAndOffersTheChoiceWhereThereAreSeveral) {
    const AccountCheck check = serverAccountCheck();
    const QString user = RadicaleServer::user(), password = RadicaleServer::password();

    const AccountFound named = check(book_, user, password, QString());
    EXPECT_EQ(named.book, book_);
    // Radicale names a book by its path where no name was given.
    EXPECT_TRUE(named.label.endsWith(segmentOf(book_))) << named.label.toStdString();
    EXPECT_TRUE(named.choices.contains(named.label));

    const QUrl second = makeBook();
    const AccountFound several = check(server_->root(), user, password, QString());
    EXPECT_TRUE(several.book.isEmpty()) << "the user chooses";
    const auto offers = [&](const QUrl& book) {
        for (const QString& c : several.choices)
            if (c.endsWith(segmentOf(book))) return true;
        return false;
    };
    EXPECT_TRUE(offers(book_)) << several.choices.join(u' ').toStdString();
    EXPECT_TRUE(offers(second));

    const AccountFound chosen = check(server_->root(), user, password, segmentOf(second));
    EXPECT_EQ(chosen.book.path(), second.path());
    EXPECT_TRUE(chosen.label.endsWith(segmentOf(second)));

    try {
        check(book_, user, QStringLiteral("違う"), QString());
        ADD_FAILURE() << "a wrong password passed";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("ユーザー名かパスワードが違います"));
    }
}

// The network on a thread of its own: both directions travel, and the list is told.
TEST_F(OnRadicale, TheBackgroundSyncRunsBothWays) {
    Folder here;
    here.account(book_);
    here.put(QStringLiteral("山田 花子"), QStringLiteral("03-1111-2222"), QStringLiteral("メモ"));
    phonePut(QStringLiteral("phone-1.vcf"),
             phoneCard(QStringLiteral("phone-1"), QStringLiteral("佐藤 次郎"),
                       QStringLiteral("090-0000-0000"), QString()));
    const ScheduledSync run = syncOnce(book_);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, SyncOutcome::Result::Synced) << run.messages.join(u'\n').toStdString();
    EXPECT_EQ(run.changed, 1) << "a card arrived here";
    EXPECT_FALSE(run.asked) << "the kept password is used";
    const Entries both = {
        {QStringLiteral("佐藤 次郎"), {QStringLiteral("090-0000-0000"), QString()}},
        {QStringLiteral("山田 花子"), {QStringLiteral("03-1111-2222"), QStringLiteral("メモ")}},
    };
    EXPECT_EQ(here.entries(), both);
    EXPECT_EQ(serverEntries(), both);
}

// The network going away part-way, after cards have arrived here: the sync
// fails with its reason and still says what it changed, so the list is told.
TEST_F(OnRadicale, AFailurePartWaySaysWhatArrived) {
    FaultProxy proxy(server_->port());
    Folder here;
    here.account(via(proxy));
    for (int i = 0; i < 6; ++i)
        here.put(QStringLiteral("こちら %1").arg(i), QString::number(i), QString());
    phonePut(QStringLiteral("phone-1.vcf"),
             phoneCard(QStringLiteral("phone-1"), QStringLiteral("佐藤 次郎"),
                       QStringLiteral("090-0000-0000"), QString()));
    proxy.arm(FaultProxy::Fault::GoAway, "PUT", 2);
    const ScheduledSync run = syncOnce(via(proxy));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, SyncOutcome::Result::Failed);
    EXPECT_EQ(run.changed, 1) << "a card arrived before the network went";
    EXPECT_EQ(run.shown, 1u);
    EXPECT_GE(proxy.faultsDone, 1);
    EXPECT_TRUE(here.entries().count(QStringLiteral("佐藤 次郎")));
}

}  // namespace
}  // namespace adr::test
