#pragma once

#include <QLabel>

namespace adr {

// A label that reports a left click (press and release over it), as the
// swatches and samples of the colour screen need.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
};

}  // namespace adr
