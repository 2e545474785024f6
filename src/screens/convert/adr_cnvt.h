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
    // A table of up to this many rows shows every row in the label. A larger one
    // shows its first and last rows and, in between, the row copied when the
    // window repaints: setting the label costs about a microsecond, which was a
    // tenth of a take-over of 100,000 rows.
    static constexpr std::int64_t EVERY_ROW_UP_TO = 1000;

  protected:
    // The take-over offers no way to stop it: the window cannot be closed by hand.
    void closeEvent(QCloseEvent* event) override;

  private:
    bool eventsDue() const;
    void letEventsRun();

    ControlList controls_;
    QLabel* label1_;
    QString countText_;
    std::int64_t count_ = 0;
    QElapsedTimer sinceEvents_;
    bool running_ = false;
};

// Lets tests watch the real window as it changes; an empty function stops it.
// Progress: the label shows another row.
enum class CnvtEvent { Shown, Progress, Closing };
using CnvtWatcher = std::function<void(const AdrCnvt&, CnvtEvent)>;
void setCnvtWatcher(CnvtWatcher watcher);

}  // namespace adr
