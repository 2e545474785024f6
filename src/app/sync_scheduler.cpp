/*
 * Decides when a sync may run and what the user hears about it. Requests meet in syncNow, which
 * hands the work to a thread; the result returns to the screens' thread through the queued
 * finished signal. busy_ stays set until a message about the result has been answered, so no
 * second sync starts behind an open box. Requests in that time set again_, and however many there
 * were, done() makes one sync of them.
 */
#include "app/sync_scheduler.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include "app/sync_passwords.h"
#include "base/messages.h"

namespace adr {

namespace {

class TimerTicker final : public SyncTicker {
  public:
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override {
        // start() is called repeatedly on the same timer; without this each call would add one
        // more callback to the timeout.
        timer_.disconnect();
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start(interval);
    }

  private:
    QTimer timer_;
};

constexpr int kBoxRetryMs = 300;

}  // namespace

std::unique_ptr<SyncTicker> timerTicker() { return std::make_unique<TimerTicker>(); }

SyncScheduler::SyncScheduler(std::shared_ptr<SyncRunner> runner, SyncPasswords& passwords,
                             SyncTicker& ticker, QObject* parent)
    : QObject(parent), runner_(std::move(runner)), passwords_(passwords), ticker_(ticker) {}

SyncScheduler::~SyncScheduler() {
    if (thread_) {
        // Cutting the connection first keeps the finished handler from deleting the thread a
        // second time.
        thread_->disconnect(this);
        thread_->wait();
        delete thread_;
    }
}

void SyncScheduler::start() { syncNow(); }

void SyncScheduler::entriesStored() { syncNow(); }

void SyncScheduler::syncNow(bool allowMassDelete) {
    if (stopped_) return;
    if (busy_) {
        again_ = true;
        return;
    }
    // Every sync starts the period again: no tick right after a store.
    ticker_.start(PERIOD, [this] { syncNow(); });
    const std::optional<SyncTarget> target = runner_->account();
    // The ticks go on, so an account recorded later is picked up at the next tick or store.
    if (!target) return;
    // Set before the password is fetched, so a request arriving while the user is asked does not
    // start a second sync.
    busy_ = true;
    const std::optional<QString> password = passwords_.password(*target);
    if (!password) {
        busy_ = false;
        return;
    }
    auto outcome = std::make_shared<SyncOutcome>();
    thread_ = QThread::create([runner = runner_, password = *password, allowMassDelete, outcome] {
        *outcome = runner->run(password, allowMassDelete);
    });
    // Queued: the thread ends on its own, the answer comes on this one.
    connect(thread_, &QThread::finished, this, [this, outcome] {
        // The finished signal comes shortly before the thread has really ended, and a QThread must
        // not be deleted while it runs.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        finished(*outcome);
    });
    thread_->start();
}

void SyncScheduler::finished(const SyncOutcome& outcome) {
    switch (outcome.result) {
        case SyncOutcome::Result::Synced:
            failureShown_ = false;
            if (outcome.changedHere()) emit entriesChanged();
            done(outcome.result);
            break;
        case SyncOutcome::Result::Failed:
            passwords_.syncFailed();
            answerFailure(outcome);
            break;
        case SyncOutcome::Result::MassDeleteStopped: askMassDelete(outcome); break;
        case SyncOutcome::Result::NoAccount: done(outcome.result); break;
    }
}

void SyncScheduler::answerFailure(const SyncOutcome& outcome) {
    if (failureShown_) {
        done(outcome.result);
        return;
    }
    failureShown_ = true;
    whenNoBoxIsOpen([this, outcome] {
        MSG(QStringLiteral("サーバーと同期できませんでした\r\n%1\r\n\r\n"
                           "同期できるまで、このお知らせは出しません")
                .arg(outcome.reason));
        done(outcome.result);
    });
}

void SyncScheduler::askMassDelete(const SyncOutcome& outcome) {
    whenNoBoxIsOpen([this, outcome] {
        const SyncSummary& s = outcome.summary;
        const MsgAnswer answer =
            MSG(QStringLiteral("サーバーとの同期で、こちらの項目%1件とサーバーのカード%2件が"
                               "削除されます\r\n\r\nこのまま削除するときは OK を押してください"
                               "（キャンセルすると、次に起動するまで同期しません）")
                    .arg(s.wouldDeleteHere)
                    .arg(s.wouldDeleteThere),
                MsgButtons::OkCancel);
        // Cleared first, or syncNow(true) would only set again_ and the permission would be lost.
        // The permission holds for that one run; the next request starts without it.
        busy_ = false;
        if (answer == MsgAnswer::Ok) {
            again_ = false;
            syncNow(true);
            return;
        }
        stopped_ = true;
        again_ = false;
        emit syncFinished(outcome.result);
    });
}

void SyncScheduler::done(SyncOutcome::Result result) {
    busy_ = false;
    emit syncFinished(result);
    if (again_) {
        again_ = false;
        syncNow();
    }
}

void SyncScheduler::whenNoBoxIsOpen(std::function<void()> step) {
    // Looks again every 300 ms instead of blocking. The timer is tied to this object, so a waiting
    // step is dropped with it.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kBoxRetryMs, this, [this, step] { whenNoBoxIsOpen(step); });
        return;
    }
    step();
}

}  // namespace adr
