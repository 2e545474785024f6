#include "base/program_end.h"

#include <cstdio>
#include <cstdlib>

namespace adr {

namespace {

void (*cleanup)() = nullptr;

class RealEnd final : public ProgramEnd {
  public:
    void end() override {
        if (cleanup) cleanup();
        // No close handler may run (the frame would store its geometry again):
        // leave at once. Every connection is closed by then, so nothing is lost.
        std::fflush(nullptr);
        std::_Exit(0);
    }
};

RealEnd realEnd;
ProgramEnd* current = &realEnd;
bool ended = false;

}  // namespace

void setProgramEnd(ProgramEnd* end) { current = end ? end : &realEnd; }

void END_PROGRAM() {
    ended = true;
    current->end();
}

bool PROGRAM_ENDED() { return ended; }

void resetProgramEnded() { ended = false; }

void setEndCleanup(void (*step)()) { cleanup = step; }

}  // namespace adr
