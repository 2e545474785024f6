#pragma once

#include <QString>

#include "app/command_line.h"
#include "exchange/import_file.h"

namespace adr {

// Runs --import or --export without a window, on the data file of the working
// directory (or of the per-user folder). Prints a short summary to standard
// output and returns 0, or prints the reason to standard error and returns 1.
// A missing data file is made only for an import with --create; a file that
// still waits for its conversion or take-over is refused, so that those run
// once, on screen, with their questions and progress window.
int runExchangeCommand(const CommandLine& line);

// The summary printed after an import of `file`.
QString importSummary(const QString& file, const ImportResult& result, bool overwrite);

}  // namespace adr
