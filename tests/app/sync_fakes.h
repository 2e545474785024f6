/*
 * Lets a test play the four parts a background sync is built from: the run itself, the secret
 * store, the password prompt and the ticker. A test scripts the outcomes first, starts the sync
 * and then keeps events running with waitUntil() or waitForHeldRun(). Only FakeRunner locks its
 * script and records, because its run() may be called on another thread; the fields of the other
 * fakes are plain.
 */
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/password_prompt.h"
#include "app/sync_runner.h"
#include "app/sync_scheduler.h"
#include "sync/secret_store.h"

namespace adr::test {

inline const SyncTarget kTarget{QStringLiteral("https://dav.example.org/"),
                                QStringLiteral("はなこ")};

// Runs the scripted outcomes in turn (a plain success once they run out) and
// records every run. A closed gate holds each run until it is opened.
class FakeRunner final : public SyncRunner {
  public:
    struct Run {
        QString password;
        bool allowMassDelete;
        bool onScreenThread;
    };

    std::optional<SyncTarget> account() override { return target; }
    SyncOutcome run(const QString& password, bool allowMassDelete) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Recorded before the gate, so runs() already includes a run that is still held.
        runs_.push_back({password, allowMassDelete, QThread::currentThread() == qApp->thread()});
        // A run that finds the gate open keeps the lock until the count is down again, so
        // waitForHeldRun() never takes it for a held one.
        ++waiting_;
        changed_.notify_all();
        // Waiting releases the lock, which lets setGate() in. There is no time limit: a closed
        // gate must be opened again or the run never returns.
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
        // The script is read after the gate, so an outcome may still be added while the run is
        // held.
        if (script_.empty()) return SyncOutcome{SyncOutcome::Result::Synced, {}, {}};
        SyncOutcome out = script_.front();
        script_.pop_front();
        return out;
    }

    void then(SyncOutcome outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        script_.push_back(std::move(outcome));
    }
    void setGate(bool open) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    // Waits (events running) until a run waits at the gate.
    bool waitForHeldRun() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            {
                // The lock ends with this block; held during processEvents(), it would block a run
                // trying to start.
                std::lock_guard<std::mutex> lock(mutex_);
                if (waiting_ > 0) return true;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }
    std::vector<Run> runs() {
        // Returns a copy, so the caller can read it while further runs are recorded.
        std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }

    // Read without the lock, so change it only while no sync is running.
    std::optional<SyncTarget> target = kTarget;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SyncOutcome> script_;
    std::vector<Run> runs_;
    bool open_ = true;
    int waiting_ = 0;
};

inline SyncOutcome failed(const QString& reason) {
    return SyncOutcome{SyncOutcome::Result::Failed, {}, reason};
}
inline SyncOutcome synced(SyncSummary summary = {}) {
    return SyncOutcome{SyncOutcome::Result::Synced, std::move(summary), {}};
}

// A secret store in memory; `answers` false plays a desktop without one.
class FakeSecrets final : public SecretStore {
  public:
    std::optional<QString> read(const QString& account) override {
        // Counts failed reads as well.
        ++reads;
        if (!answers || !kept.contains(account)) return std::nullopt;
        return kept.value(account);
    }
    bool write(const QString& account, const QString& password) override {
        if (!answers) return false;
        kept.insert(account, password);
        return true;
    }
    void remove(const QString& account) override { kept.remove(account); }

    bool answers = true;
    QHash<QString, QString> kept;
    int reads = 0;
};

// Answers from a script (cancel once it runs out) and counts the questions.
class FakePrompt final : public PasswordPrompt {
  public:
    std::optional<QString> ask(const SyncTarget& target) override {
        // Recorded before the answer is looked up, so a cancelled question counts too.
        asked.push_back(target);
        if (answers.empty()) return std::nullopt;
        const QString a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<QString> answers;
    std::vector<SyncTarget> asked;
};

// Ticks when the test says so.
class FakeTicker final : public SyncTicker {
  public:
    void start(std::chrono::milliseconds every, std::function<void()> onTick) override {
        interval = every;
        // Nothing calls this by itself. Before start() it is empty, and calling it would throw.
        tick = std::move(onTick);
        ++starts;
    }
    std::chrono::milliseconds interval{0};
    std::function<void()> tick;
    int starts = 0;
};

// Runs events until `done` holds or five seconds pass.
inline bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    // Checked before any event runs, so a condition that already holds returns at once.
    while (!done()) {
        if (t.elapsed() > 5000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace adr::test
