/*
 * Makes the waits of one action share a deadline: the first busyWait() after beginBusyAction()
 * sets it, and later calls sleep in short steps until it passes, returning 1 to have SQLite try
 * again or 0 to give up. The mutex guards the deadline and time-out.
 */
#include "store/busy_wait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "store/connection.h"

namespace adr {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex mutex;
std::optional<Clock::time_point> deadline;  // of the action's wait, once one began
int timeoutMs = Connection::TIMEOUT_MS;
std::atomic<BusyWaitObserver*> observer{nullptr};

}  // namespace

void setBusyTimeoutMs(int ms) {
    std::lock_guard lock(mutex);
    timeoutMs = std::max(0, ms);
}

void beginBusyAction() {
    std::lock_guard lock(mutex);
    deadline.reset();
}

void setBusyWaitObserver(BusyWaitObserver* o) { observer = o; }

int busyWait(void*, int attempt) {
    bool begins = false;
    Clock::duration left;
    {
        std::lock_guard lock(mutex);
        const Clock::time_point now = Clock::now();
        if (!deadline) {
            deadline = now + std::chrono::milliseconds(timeoutMs);
            begins = true;
        }
        left = *deadline - now;
    }
    // The mutex is released by now, so an observer may call beginBusyAction() without deadlock.
    BusyWaitObserver* o = observer;
    if (begins && o) o->waitBegins();
    if (left <= Clock::duration::zero()) {
        if (o) o->waitGivesUp();
        return 0;
    }
    // Short steps first, as a lock is often held only for a moment.
    const auto step = std::chrono::milliseconds(attempt < 4 ? 1 : attempt < 12 ? 5 : 20);
    // The first twelve steps come to 4 × 1 + 8 × 5 = 44 ms; min cuts the last sleep to the time
    // left.
    std::this_thread::sleep_for(std::min<Clock::duration>(left, step));
    return 1;
}

}  // namespace adr
