#pragma once

namespace adr {

// Reads the colour row into COLOR_TABLE; re-creates a missing colour table.
// A failure it cannot mend is reported and ends the program.
void LOAD_COLORS();

}  // namespace adr
