#pragma once

namespace adr {

// Ending the program is immediate: open windows are closed without running
// their handlers. Tests install a recorder instead and check PROGRAM_ENDED().
class ProgramEnd {
  public:
    virtual ~ProgramEnd() = default;
    virtual void end() = 0;
};

void setProgramEnd(ProgramEnd* end);  // nullptr restores the real one
void END_PROGRAM();
bool PROGRAM_ENDED();
void resetProgramEnded();

// What must not outlive the program (its lock and socket) is removed by
// `step` when the real end leaves, before anything else of the end; nullptr
// for nothing.
void setEndCleanup(void (*step)());

}  // namespace adr
