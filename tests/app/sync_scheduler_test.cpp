#include "app/sync_scheduler.h"

#include <QSignalSpy>

#include "app/sync_passwords.h"
#include "fixtures.h"
#include "sync_fakes.h"

// When the open program syncs, on which thread, and what the user is shown.
namespace adr::test {
namespace {

class Scheduler : public ::testing::Test {
  protected:
    void SetUp() override {
        setMessageService(&messages);
        secrets.kept.insert(secretKey(kTarget.url, kTarget.user), QStringLiteral("秘密の合言葉"));
    }
    void TearDown() override {
        runner->setGate(true);
        scheduler.reset();
        setMessageService(nullptr);
    }
    SyncScheduler& make() {
        scheduler = std::make_unique<SyncScheduler>(runner, passwords, ticker);
        finished = std::make_unique<QSignalSpy>(scheduler.get(), &SyncScheduler::syncFinished);
        changed = std::make_unique<QSignalSpy>(scheduler.get(), &SyncScheduler::entriesChanged);
        return *scheduler;
    }
    // Waits until `n` syncs in all are over.
    bool waitForFinished(int n) {
        return waitUntil([&] { return finished->size() >= n && !scheduler->busy(); });
    }

    ScriptedMessages messages;
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    FakeSecrets secrets;
    FakePrompt prompt;
    SyncPasswords passwords{secrets, prompt};
    FakeTicker ticker;
    std::unique_ptr<SyncScheduler> scheduler;
    std::unique_ptr<QSignalSpy> finished, changed;
};

TEST_F(Scheduler, StartSyncsOnAThreadOfItsOwnWithTheKeptPasswordThenEveryFifteenMinutes) {
    make().start();
    ASSERT_TRUE(waitForFinished(1));
    ASSERT_EQ(runner->runs().size(), 1u);
    EXPECT_FALSE(runner->runs()[0].onScreenThread);
    EXPECT_EQ(runner->runs()[0].password, QStringLiteral("秘密の合言葉"));
    EXPECT_FALSE(runner->runs()[0].allowMassDelete);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(ticker.interval, std::chrono::minutes(15));
    ASSERT_TRUE(ticker.tick);

    ticker.tick();
    ASSERT_TRUE(waitForFinished(2));
    EXPECT_EQ(runner->runs().size(), 2u);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Scheduler, EveryStoreOrDeleteSyncsAndStartsThePeriodAgain) {
    make().start();
    ASSERT_TRUE(waitForFinished(1));
    const int starts = ticker.starts;
    scheduler->entriesStored();
    ASSERT_TRUE(waitForFinished(2));
    EXPECT_EQ(runner->runs().size(), 2u);
    EXPECT_EQ(ticker.starts, starts + 1);
}

// The screens never wait: the call returns while the sync is held, and what
// comes meanwhile makes one more sync after it, not one each.
TEST_F(Scheduler, RequestsWhileASyncRunsMakeOneMoreSyncAfterIt) {
    runner->setGate(false);
    make().start();
    ASSERT_TRUE(runner->waitForHeldRun());
    EXPECT_TRUE(scheduler->busy());
    scheduler->entriesStored();
    scheduler->entriesStored();
    ticker.tick();
    EXPECT_EQ(runner->runs().size(), 1u) << "one sync at a time";
    runner->setGate(true);
    ASSERT_TRUE(waitForFinished(2));
    QApplication::processEvents();
    EXPECT_EQ(runner->runs().size(), 2u);
    EXPECT_EQ(finished->size(), 2);
}

TEST_F(Scheduler, AFailureIsShownOnceUntilASyncSucceeds) {
    const struct {
        SyncOutcome outcome;
        int shownAfter;
    } steps[] = {
        {failed(QStringLiteral("サーバーから応答がありません")), 1},
        {failed(QStringLiteral("サーバーから応答がありません")), 1},
        {failed(QStringLiteral("ユーザー名かパスワードが違います")), 1},
        {synced(), 1},
        {failed(QStringLiteral("ユーザー名かパスワードが違います")), 2},
        {failed(QStringLiteral("サーバーから応答がありません")), 2},
    };
    for (const auto& s : steps) runner->then(s.outcome);
    make();
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(n);
        if (n == 0)
            scheduler->start();
        else
            ticker.tick();
        ASSERT_TRUE(waitForFinished(++n));
        EXPECT_EQ(static_cast<int>(messages.shown.size()), s.shownAfter);
    }
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("サーバーから応答がありません")));
    EXPECT_TRUE(
        messages.shown[1].text.contains(QStringLiteral("ユーザー名かパスワードが違います")));
}

TEST_F(Scheduler, TheListIsToldOnlyWhenEntriesHereChanged) {
    const QString name = QStringLiteral("田中 太郎");
    SyncSummary addedHere, changedHere, deletedHere, conflict, addedThere, changedThere,
        deletedThere;
    addedHere.addedHere << name;
    changedHere.changedHere << name;
    deletedHere.deletedHere << name;
    conflict.conflicts << name;
    addedThere.addedThere << name;
    changedThere.changedThere << name;
    deletedThere.deletedThere << name;
    const struct {
        const char* what;
        SyncOutcome outcome;
        bool changesHere;
    } cases[] = {
        {"added here", synced(addedHere), true},
        {"changed here", synced(changedHere), true},
        {"deleted here", synced(deletedHere), true},
        {"conflict kept", synced(conflict), true},
        {"added there", synced(addedThere), false},
        {"changed there", synced(changedThere), false},
        {"deleted there", synced(deletedThere), false},
        {"nothing changed", synced(), false},
        {"failed", failed(QStringLiteral("x")), false},
    };
    for (const auto& c : cases) runner->then(c.outcome);
    make();
    int n = 0;
    int told = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (n == 0)
            scheduler->start();
        else
            scheduler->entriesStored();
        ASSERT_TRUE(waitForFinished(++n));
        if (c.changesHere) ++told;
        EXPECT_EQ(changed->size(), told);
    }
}

TEST_F(Scheduler, WithoutAnAccountNothingRunsAndNothingIsAsked) {
    runner->target.reset();
    make().start();
    scheduler->entriesStored();
    ASSERT_TRUE(ticker.tick) << "it keeps looking for an account";
    ticker.tick();
    QApplication::processEvents();
    EXPECT_TRUE(runner->runs().empty());
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(secrets.reads, 0);

    // An account recorded meanwhile (by the settings window) is synced at the next chance.
    runner->target = kTarget;
    ticker.tick();
    ASSERT_TRUE(waitUntil([&] { return finished->size() == 1; }));
    EXPECT_EQ(runner->runs().size(), 1u);
}

TEST_F(Scheduler, APasswordDeclinedStopsTheSyncsWithoutAskingAgain) {
    secrets.kept.clear();
    make().start();
    QApplication::processEvents();
    scheduler->entriesStored();
    ticker.tick();
    QApplication::processEvents();
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(runner->runs().empty());
}

TEST_F(Scheduler, AMassDeleteIsAskedAndRunsOnlyWhenAllowed) {
    SyncOutcome stop{SyncOutcome::Result::MassDeleteStopped, {}, {}};
    stop.summary.massDeleteStopped = true;
    stop.summary.wouldDeleteHere = 40;
    stop.summary.wouldDeleteThere = 0;
    for (const MsgAnswer answer : {MsgAnswer::Ok, MsgAnswer::Cancel}) {
        SCOPED_TRACE(answer == MsgAnswer::Ok ? "OK" : "Cancel");
        runner = std::make_shared<FakeRunner>();
        runner->then(stop);
        messages.shown.clear();
        messages.answer(answer);
        make().start();
        ASSERT_TRUE(waitUntil([&] { return finished->size() == 1 && !scheduler->busy(); }));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
        EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("40件")));
        const std::vector<FakeRunner::Run> runs = runner->runs();
        if (answer == MsgAnswer::Ok) {
            ASSERT_EQ(runs.size(), 2u);
            EXPECT_TRUE(runs[1].allowMassDelete);
        } else {
            EXPECT_EQ(runs.size(), 1u);
            ticker.tick();
            scheduler->entriesStored();
            QApplication::processEvents();
            EXPECT_EQ(runner->runs().size(), 1u) << "refused: no sync until the next start";
        }
    }
}

}  // namespace
}  // namespace adr::test
