#pragma once

namespace adr {

// While a statement waits for a file another program holds, the program shows
// the busy cursor; the wait's time-out is renewed for the next user action once
// the event loop runs again.
void installBusyCursor();

}  // namespace adr
