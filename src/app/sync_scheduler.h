#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "app/sync_runner.h"

class QThread;
class QTimer;

namespace adr {

class SyncPasswords;

// What starts the periodic sync; tests drive it by hand.
class SyncTicker {
  public:
    virtual ~SyncTicker() = default;
    // (Re)starts the ticks: `tick` runs every `interval` from now on.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
};

// A QTimer.
std::unique_ptr<SyncTicker> timerTicker();

// Runs the background sync of the open program: at start, after every store or
// delete here, and every PERIOD. The sync itself runs on a thread of its own,
// so no screen waits for the network; one sync at a time, and a request that
// comes while one runs makes one more sync after it. A failure is shown once,
// and not again until a sync has succeeded.
class SyncScheduler : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::minutes PERIOD{15};

    SyncScheduler(std::shared_ptr<SyncRunner> runner, SyncPasswords& passwords, SyncTicker& ticker,
                  QObject* parent = nullptr);
    // Waits for a sync on its way.
    ~SyncScheduler() override;

    // At program start: syncs now and then every PERIOD.
    void start();
    // Entries were stored or deleted here.
    void entriesStored();
    bool busy() const { return busy_; }

  signals:
    // A sync added, changed or deleted entries here: the list is out of date.
    void entriesChanged();
    // A sync (and what it asked or showed) is over.
    void syncFinished(SyncOutcome::Result result);

  private:
    void syncNow(bool allowMassDelete = false);
    void finished(const SyncOutcome& outcome);
    void answerFailure(const SyncOutcome& outcome);
    void askMassDelete(const SyncOutcome& outcome);
    void done(SyncOutcome::Result result);
    // Runs `step` once no box of the program waits for its answer.
    void whenNoBoxIsOpen(std::function<void()> step);

    std::shared_ptr<SyncRunner> runner_;
    SyncPasswords& passwords_;
    SyncTicker& ticker_;
    QThread* thread_ = nullptr;
    bool busy_ = false;
    bool again_ = false;
    bool failureShown_ = false;
    bool stopped_ = false;  // the user refused a mass delete: no sync this session
};

}  // namespace adr
