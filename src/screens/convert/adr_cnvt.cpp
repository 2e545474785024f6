/*
 * Shows the progress of a take-over in its own window: started() shows and centres it,
 * personCopied() and settingCopied() are called as rows are copied, and finish() closes it.
 * Pending events, repaints among them, are processed in letEventsRun(), which the row calls reach
 * only when eventsDue() allows it.
 */
#include "screens/convert/adr_cnvt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ui/twips.h"

namespace adr {

namespace {

CnvtWatcher watcher;

void tell(const AdrCnvt& window, CnvtEvent event) {
    if (watcher) watcher(window, event);
}

}  // namespace

void setCnvtWatcher(CnvtWatcher w) { watcher = std::move(w); }

AdrCnvt::AdrCnvt()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      label1_(new QLabel(QStringLiteral("Label1"), this)) {
    setObjectName(QStringLiteral("ADR_CNVT"));
    setWindowTitle(QStringLiteral("変換中．．．"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The design position; showing the window centres it.
    setGeometry(toPixels(60), toPixels(345), toPixels(4680), toPixels(1905));
    controls_.add(label1_, QStringLiteral("Label1"), ControlKind::Label);
    setTwipsGeometry(label1_, 600, 480, 3495, 855);
}

AdrCnvt::~AdrCnvt() { finish(); }

void AdrCnvt::started(std::int64_t rows) {
    countText_ = QString::number(rows);
    count_ = rows;
    running_ = true;
    show();
    // Centred on the screen in place of the design position, once the frame is known.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    tell(*this, CnvtEvent::Shown);
    letEventsRun();
}

void AdrCnvt::personCopied(std::int64_t index) {
    const bool due = eventsDue();
    // With 5000 rows, indexes 0 and 4999 set the label in any case and the others only when events
    // are due; with 1000 rows each index does.
    if (due || count_ <= EVERY_ROW_UP_TO || index == 0 || index + 1 >= count_) {
        label1_->setText(QString::number(index) + QLatin1Char('/') + countText_);
        tell(*this, CnvtEvent::Progress);
    }
    if (due) letEventsRun();
}

void AdrCnvt::settingCopied() {
    if (eventsDue()) letEventsRun();
}

void AdrCnvt::finish() {
    // The destructor calls this too; once the window is closed, a further call returns before the
    // watcher is told again.
    if (!running_ && !isVisible()) return;
    tell(*this, CnvtEvent::Closing);
    // Must be cleared before close(), because closeEvent() refuses to close while it is set.
    running_ = false;
    close();
}

bool AdrCnvt::eventsDue() const {
    // An invalid timer means that events have not run yet, so they are due.
    return !sinceEvents_.isValid() || sinceEvents_.elapsed() >= EVENTS_INTERVAL_MS;
}

void AdrCnvt::letEventsRun() {
    QCoreApplication::processEvents();
    sinceEvents_.start();
}

void AdrCnvt::closeEvent(QCloseEvent* event) {
    if (running_)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

}  // namespace adr
