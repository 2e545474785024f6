#pragma once

#include <QString>
#include <optional>

namespace adr {

// The per-user data folder: $XDG_DATA_HOME/<id>, or ~/.local/share/<id> when
// XDG_DATA_HOME is unset, empty or not an absolute path.
QString userDataDir();
// The same, with the home folder written as ~ when it starts there.
QString userDataDirForHelp();

// Creates `dir` (and missing parents) with mode 0700 and makes it the working
// directory, so every file name of the program resolves inside it. Gives the
// reason of a failure, in words the user reads.
std::optional<QString> enterDataDir(const QString& dir);

}  // namespace adr
