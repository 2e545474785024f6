#pragma once

#include "base/messages.h"

namespace adr {

// The message service that shows each message in a modal box over the active window.
MessageService& messageBoxes();

}  // namespace adr
