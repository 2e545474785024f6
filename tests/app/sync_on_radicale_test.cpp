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

class OnRadicale : public SyncTest {};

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
    FakeSecrets secrets;
    secrets.kept.insert(secretKey(book_.toString(), RadicaleServer::user()),
                        RadicaleServer::password());
    FakePrompt prompt;
    SyncPasswords passwords(secrets, prompt);
    FakeTicker ticker;
    ScriptedMessages messages;
    setMessageService(&messages);
    {
        SyncScheduler scheduler(dataFileSyncRunner(), passwords, ticker);
        QSignalSpy finished(&scheduler, &SyncScheduler::syncFinished);
        QSignalSpy changed(&scheduler, &SyncScheduler::entriesChanged);
        scheduler.start();
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(finished.front().front().value<SyncOutcome::Result>(),
                  SyncOutcome::Result::Synced)
            << messages.texts().join(u'\n').toStdString();
        EXPECT_EQ(changed.size(), 1) << "a card arrived here";
    }
    setMessageService(nullptr);
    EXPECT_TRUE(prompt.asked.empty());
    const Entries both = {
        {QStringLiteral("佐藤 次郎"), {QStringLiteral("090-0000-0000"), QString()}},
        {QStringLiteral("山田 花子"), {QStringLiteral("03-1111-2222"), QStringLiteral("メモ")}},
    };
    EXPECT_EQ(here.entries(), both);
    EXPECT_EQ(serverEntries(), both);
}

}  // namespace
}  // namespace adr::test
