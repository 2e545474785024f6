#pragma once

namespace adr {

// The program's start: globals, database, colours, the frame and the list.
void START_MAIN();

}  // namespace adr
