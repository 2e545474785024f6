#include "ui/child_screen.h"

#include <QStyle>
#include <QStyleOptionTitleBar>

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
