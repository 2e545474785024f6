#pragma once

#include <QMargins>
#include <QRect>
#include <Qt>

#include "base/messages.h"

class QWidget;

namespace adr {

// The message service that shows each message in a modal box over the program's
// window.
MessageService& messageBoxes();

// The window every box opens over, centred on it, once it is on view: the frame.
// Until then (and when it is gone) a box opens over the active window, if any.
void setMessageBoxOwner(QWidget* owner);

// A box's window flags: a dialog whose title bar offers a close button only.
Qt::WindowFlags messageBoxFlags();

// Where a box of client size `box` goes so that its outer frame (the client and
// `margins`) is centred on `owner`'s outer frame, moved inside `screen` where it
// would reach past it. Gives the client rectangle.
QRect centredBoxGeometry(const QRect& owner, const QSize& box, const QMargins& margins,
                         const QRect& screen);

// The narrowest a box may be so that its title shows whole in a title bar with
// an icon and three buttons.
int messageBoxMinimumWidth(const QString& title);

}  // namespace adr
