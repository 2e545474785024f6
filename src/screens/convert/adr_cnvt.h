#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "store/convert_old_data.h"
#include "ui/control_list.h"

class QLabel;

namespace adr {

// The small window that shows the progress of a take-over: a top-level window
// of its own, centred on the screen, with the label "i/count" after each person.
class AdrCnvt : public QWidget, public TakeoverProgress {
    Q_OBJECT
  public:
    AdrCnvt();
    ~AdrCnvt() override;  // closes the window if the take-over did not

    QLabel* label1() const { return label1_; }
    const ControlList& controls() const { return controls_; }

    void started(std::int64_t rows) override;
    void personCopied(std::int64_t index) override;
    void settingCopied() override;
    // Closes the window: the take-over has ended.
    void finish();

    // Pending window events run after each row, but no more often than this, so
    // that repainting does not dominate a take-over of many rows.
    static constexpr qint64 EVENTS_INTERVAL_MS = 10;

  protected:
    // The take-over offers no way to stop it: the window cannot be closed by hand.
    void closeEvent(QCloseEvent* event) override;

  private:
    void letEventsRun(bool always);

    ControlList controls_;
    QLabel* label1_;
    QString countText_;
    QElapsedTimer sinceEvents_;
    bool running_ = false;
};

// Lets tests watch the real window as it changes; an empty function stops it.
enum class CnvtEvent { Shown, Progress, Closing };
using CnvtWatcher = std::function<void(const AdrCnvt&, CnvtEvent)>;
void setCnvtWatcher(CnvtWatcher watcher);

}  // namespace adr
