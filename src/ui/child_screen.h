#pragma once

#include <QWidget>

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

    double innerWidthTwips() const;
    double innerHeightTwips() const;
    // The height a maximised child reckons its panel with: the inner height and
    // the caption and borders its window would have (ours are hidden).
    double fullHeightTwips() const;

    void LW_COMMON_GET();
    void LW_COMMON_PUT();

  signals:
    void captionChanged(const QString& caption);

  protected:
    // Called on every resize once the load has finished.
    virtual void onResize() {}
    void setLoaded() { loaded_ = true; }
    void setCaption(const QString& caption);
    void resizeEvent(QResizeEvent* event) override;

    ControlList controls_;

  private:
    QString screenName_;
    LayoutRecord layout_;
    bool loaded_ = false;
};

}  // namespace adr
