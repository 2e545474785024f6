#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <optional>

class QScrollBar;

#include "ui/control_list.h"
#include "ui/layout.h"

namespace adr {

// Base of the list, entry and colour screens: a child of the frame holding its
// controls in definition order and its layout record.
class ChildScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ChildScreen(const QString& screenName, QWidget* parent = nullptr);

    const QString& screenName() const { return screenName_; }
    const ControlList& controls() const { return controls_; }
    QWidget* control(const QString& name, int index = -1) const {
        return controls_.widget(name, index);
    }
    LayoutRecord& layoutRecord() { return layout_; }

    // The width left of the scroll bar, when one is shown.
    double innerWidthTwips() const;
    double innerHeightTwips() const;
    // The height a maximised child reckons its panel with: the inner height and
    // the caption and borders its window would have (ours are hidden).
    double fullHeightTwips() const;

    void LW_COMMON_GET();
    void LW_COMMON_PUT();

    // Where this screen's client area lies: the frame hands it over before the load.
    void setClientSize(const QSize& size) { clientSize_ = size; }

    // Shown at the right edge while the panel's controls reach below the screen.
    QScrollBar* panelScrollBar() const { return scrollBar_; }

  signals:
    void captionChanged(const QString& caption);

  protected:
    // Called on every resize once the load has finished.
    virtual void onResize() {}
    void setLoaded() { loaded_ = true; }
    void setCaption(const QString& caption);
    void resizeEvent(QResizeEvent* event) override;

    // Fills the client area handed over by setClientSize, if any.
    void fillClientArea();
    // The first steps of a load: the design's layout recorded, resizes rescaling from now
    // on, the screen's colours, and the client area filled.
    void startLoad();
    virtual void applyColours() {}
    // The input check over the controls; false (after the message, with the focus on
    // the refused box) when a text is refused.
    bool textsAccepted(const QString& extractionName = QString());
    // LW_COMMON_PUT, with a failure left for the next resize to mend.
    void rescaleControls();
    // The top that centres `panel` on the screen's full height, moved by `offset` twips;
    // never above the screen's top.
    double centredPanelTop(const QWidget* panel, double offset) const;
    // Rescales the controls and centres `panel` (centredPanelTop). When its controls
    // would reach below the screen, a scroll bar takes the screen's right edge, the
    // controls are rescaled to the width left, and the panel scrolls from the top.
    // `singlePrecision`: the centred top is handed over as a single-precision number.
    void placePanel(QWidget* panel, double offset, bool singlePrecision = false);
    // Called after every rescale of placePanel, before the panel's height is reckoned:
    // labels that wrap grow here.
    virtual void fitTexts() {}
    void wheelEvent(QWheelEvent* event) override;

    ControlList controls_;

  private:
    void showScrollBar(bool shown);
    // The bottom edge, in the panel's pixels, of the lowest control shown on it.
    static int contentBottom(const QWidget* panel);
    void scrollTo(int value);
    void keepInView(QWidget* focused);

    QString screenName_;
    LayoutRecord layout_;
    bool loaded_ = false;
    std::optional<QSize> clientSize_;
    QScrollBar* scrollBar_ = nullptr;
    QPointer<QWidget> scrolledPanel_;
};

}  // namespace adr
