#pragma once

namespace adr {

// While another program holds the database file, a statement waits for it. All
// the waits of one user action share one time-out: an action that meets the
// locked file twice waits once, and its later statements give up at once.
class BusyWaitObserver {
  public:
    virtual ~BusyWaitObserver() = default;
    // The first wait of an action begins (on the waiting thread).
    virtual void waitBegins() = 0;
    // A wait gave up: the time-out of this action is spent.
    virtual void waitGivesUp() = 0;
};

// The time-out of one action, 10 s unless a test shortens it.
void setBusyTimeoutMs(int ms);

// A new action begins: its first wait has the whole time-out again.
void beginBusyAction();

// Told of waits; nullptr for none. The caller keeps ownership.
void setBusyWaitObserver(BusyWaitObserver* observer);

// The busy handler every connection carries.
int busyWait(void* unused, int attempt);

}  // namespace adr
