#pragma once

#include <QString>
#include <functional>

#include "store/file_steps.h"

namespace adr::test {

// Stand-ins for the file calls: a file system without hard links, one without
// the no-replace rename either, and a delete refused for one file name.
int linkMissing(const char* from, const char* to);
int renameNoReplaceMissing(const char* from, const char* to);
// A file system without unnamed files (O_TMPFILE).
int openUnnamedMissing(const char* folder);
// Refuses (EACCES) to delete files named `name` from now on.
void refuseDeleting(const QString& name);

// Puts the system's file calls and no step hook back when it goes.
struct FileFaults {
    FileFaults() = default;
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;
    ~FileFaults();
};

// How a run in a child process ended.
struct ChildRun {
    bool killed = false;  // stopped at the step below; else it ran to its end
    FileStep step{};
};

// Runs `start` in a child process that is killed with SIGKILL when it reaches
// its `stopAt`-th file step (counted from 1), as a kill or a power cut would
// stop it: no destructor, handler or clean-up runs. `atStep` runs in the child
// at every step before that. The parent waits for it.
ChildRun runStoppedAt(int stopAt, const std::function<void()>& start,
                      const std::function<void(FileStep)>& atStep = {});

// The permission bits of a file; -1 when it is not there.
int modeOf(const QString& path);

}  // namespace adr::test
