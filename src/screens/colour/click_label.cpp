/*
 * Turns a left press and release on a label into one clicked signal, with pressed_ carrying the
 * press over to the release.
 */
#include "screens/colour/click_label.h"

#include <QMouseEvent>

namespace adr {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Accepting the press makes the release come back here.
    pressed_ = true;
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    // A release outside the label still ends the press but emits nothing.
    if (rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace adr
