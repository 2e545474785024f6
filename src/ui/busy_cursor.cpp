#include "ui/busy_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QThread>
#include <atomic>

#include "store/busy_wait.h"

namespace adr {

namespace {

class BusyCursor final : public BusyWaitObserver {
  public:
    void waitBegins() override {
        if (onUiThread() && !shown_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            shown_ = true;
        }
        // The action ends when the event loop gets back the control; waits from
        // another thread are part of the action that started them.
        if (!renewalQueued_.exchange(true))
            QMetaObject::invokeMethod(
                qApp, [this] { endAction(); }, Qt::QueuedConnection);
    }

    void waitGivesUp() override {
        // The message that follows is read with the ordinary cursor.
        if (onUiThread()) restoreCursor();
    }

  private:
    static bool onUiThread() { return qApp && QThread::currentThread() == qApp->thread(); }
    void restoreCursor() {
        if (!shown_) return;
        QApplication::restoreOverrideCursor();
        shown_ = false;
    }
    void endAction() {
        restoreCursor();
        renewalQueued_ = false;
        beginBusyAction();
    }

    bool shown_ = false;
    std::atomic<bool> renewalQueued_{false};
};

}  // namespace

void installBusyCursor() {
    static BusyCursor cursor;
    setBusyWaitObserver(&cursor);
}

}  // namespace adr
