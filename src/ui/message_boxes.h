#pragma once

#include "base/messages.h"

class QWidget;

namespace adr {

// The message service that shows each message in a modal box over the program's
// window.
MessageService& messageBoxes();

// The window every box opens over, centred on it, once it is on view: the frame.
// Until then (and when it is gone) a box opens over the active window, if any.
void setMessageBoxOwner(QWidget* owner);

// The narrowest a box may be so that its title shows whole in a title bar with
// an icon and three buttons.
int messageBoxMinimumWidth(const QString& title);

}  // namespace adr
