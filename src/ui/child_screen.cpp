#include "ui/child_screen.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWheelEvent>
#include <algorithm>
#include <stdexcept>

#include "ui/palette.h"
#include "ui/text_boxes.h"
#include "ui/text_utils.h"
#include "ui/twips.h"

namespace adr {

ChildScreen::ChildScreen(const QString& screenName, QWidget* parent)
    : QWidget(parent), screenName_(screenName) {
    setObjectName(screenName);
    setAutoFillBackground(true);
}

double ChildScreen::innerWidthTwips() const {
    const bool scrolling = scrollBar_ && !scrollBar_->isHidden();
    return toTwips(std::max(0, width() - (scrolling ? scrollBar_->width() : 0)));
}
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
    if (failed < 0 || failed >= controls_.count()) return false;
    const Control& c = controls_.at(failed);
    QWidget* w = c.widget();
    if (!w) return false;
    // The extraction box's refusal names both separators; the others' the one
    // character found, apostrophe first: that one is selected, to be typed over.
    if (!extractionName.isEmpty() && c.name == extractionName) {
        w->setFocus();
        return false;
    }
    const QString text = controlText(c);
    focusOnCharacter(w, text.contains(QLatin1Char('\'')) ? QLatin1Char('\'') : QLatin1Char('|'));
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

void ChildScreen::placePanel(QWidget* panel, double offset, bool singlePrecision) {
    scrolledPanel_ = panel;
    showScrollBar(false);
    rescaleControls();
    fitTexts();
    double top = centredPanelTop(panel, offset);
    if (singlePrecision) top = static_cast<float>(top);
    if (toPixels(top) + contentBottom(panel) <= height()) {
        setTwipsTop(panel, top);
        return;
    }
    // Too low a window: the controls keep their heights and the panel scrolls.
    showScrollBar(true);
    rescaleControls();
    fitTexts();
    const int overhang = std::max(0, contentBottom(panel) - height());
    scrollBar_->setRange(0, overhang);
    scrollBar_->setPageStep(std::max(1, height()));
    scrollBar_->setSingleStep(std::max(1, toPixels(375)));
    scrollTo(scrollBar_->value());
}

void ChildScreen::showScrollBar(bool shown) {
    if (!scrollBar_) {
        if (!shown) return;
        scrollBar_ = new QScrollBar(Qt::Vertical, this);
        scrollBar_->setObjectName(QStringLiteral("PanelScrollBar"));
        keepSystemPalette(scrollBar_);
        connect(scrollBar_, &QScrollBar::valueChanged, this, &ChildScreen::scrollTo);
        // Tab to a control below the window brings it up.
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { keepInView(now); });
    }
    if (shown) {
        const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollBar_);
        scrollBar_->setGeometry(width() - w, 0, w, height());
        scrollBar_->raise();
    } else {
        scrollBar_->setValue(0);
    }
    scrollBar_->setVisible(shown);
}

int ChildScreen::contentBottom(const QWidget* panel) {
    int bottom = 0;
    for (const QObject* o : panel->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (w && !w->isHidden()) bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    return bottom;
}

void ChildScreen::scrollTo(int value) {
    if (!scrolledPanel_ || !scrollBar_ || scrollBar_->isHidden()) return;
    setTwipsTop(scrolledPanel_, -toTwips(value));
}

void ChildScreen::keepInView(QWidget* focused) {
    // The panel itself taking the focus moves nothing.
    if (!focused || !scrolledPanel_ || !scrollBar_ || scrollBar_->isHidden() ||
        focused == scrolledPanel_ || !scrolledPanel_->isAncestorOf(focused))
        return;
    const QRect r(focused->mapTo(this, QPoint(0, 0)), focused->size());
    // Up to its lower edge, but never past its top: a memo taller than the window
    // shows its first lines.
    if (r.top() < 0)
        scrollBar_->setValue(scrollBar_->value() + r.top());
    else if (r.bottom() >= height())
        scrollBar_->setValue(scrollBar_->value() + std::min(r.top(), r.bottom() + 1 - height()));
}

void ChildScreen::wheelEvent(QWheelEvent* event) {
    // The wheel over the panel and the controls that take no wheel scrolls the panel.
    if (scrollBar_ && !scrollBar_->isHidden()) {
        QApplication::sendEvent(scrollBar_, event);
        return;
    }
    QWidget::wheelEvent(event);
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
