#include "ui/child_screen.h"

#include <QStyle>
#include <QStyleOptionTitleBar>
#include <algorithm>
#include <stdexcept>

#include "ui/text_utils.h"
#include "ui/twips.h"

namespace adr {

ChildScreen::ChildScreen(const QString& screenName, QWidget* parent)
    : QWidget(parent), screenName_(screenName) {
    setObjectName(screenName);
    setAutoFillBackground(true);
}

double ChildScreen::innerWidthTwips() const { return toTwips(width()); }
double ChildScreen::innerHeightTwips() const { return toTwips(height()); }

double ChildScreen::fullHeightTwips() const {
    QStyleOptionTitleBar bar;
    bar.initFrom(this);
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint;
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, this);
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    return innerHeightTwips() + toTwips(caption + 2 * border);
}

void ChildScreen::LW_COMMON_GET() { adr::LW_COMMON_GET(controls_, layout_); }

void ChildScreen::LW_COMMON_PUT() {
    adr::LW_COMMON_PUT(controls_, layout_, static_cast<float>(innerWidthTwips()));
}

void ChildScreen::fillClientArea() {
    if (!clientSize_) return;
    move(0, 0);
    resize(*clientSize_);
}

void ChildScreen::startLoad() {
    LW_COMMON_GET();
    setLoaded();
    applyColours();
    fillClientArea();
}

bool ChildScreen::textsAccepted(const QString& extractionName) {
    int failed = -1;
    if (CHECK_FORM_TEXT(controls_, extractionName, failed) == 0) return true;
    if (failed >= 0 && failed < controls_.count())
        if (QWidget* w = controls_.at(failed).widget()) w->setFocus();
    return false;
}

void ChildScreen::rescaleControls() {
    try {
        LW_COMMON_PUT();
    } catch (const std::exception&) {
        // A resize has nobody to report to: a control beyond the layout record keeps its
        // place, those before it are rescaled, and the next resize tries again.
    }
}

double ChildScreen::centredPanelTop(const QWidget* panel, double offset) const {
    // A panel taller than a small window keeps its top on view: cut at the bottom,
    // every control above stays reachable.
    return std::max(0.0, fullHeightTwips() / 2 - twipsHeight(panel) / 2 + offset);
}

void ChildScreen::setCaption(const QString& caption) {
    setWindowTitle(caption);
    emit captionChanged(caption);
}

void ChildScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize before the load has recorded the design would shrink every control to nothing.
    if (loaded_) onResize();
}

}  // namespace adr
