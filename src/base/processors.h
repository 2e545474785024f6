#pragma once

namespace adr {

// The processors this process may run on (its affinity, not the machine's); at least 1.
int usableProcessors();

}  // namespace adr
