#pragma once

#include <QString>

#include "app/command_line.h"
#include "sync/sync_engine.h"

namespace adr {

class SecretStore;

// Runs --sync-account, --sync-account --remove and --sync without a window, on
// the data file of the working directory (or of the per-user folder). Prints a
// short summary to standard output and returns 0, or the reason to standard
// error and returns 1. `secrets` is the password store to use (the desktop's
// when null).
int runSyncCommand(const CommandLine& line, SecretStore* secrets = nullptr);

// The summary printed after a sync.
QString syncSummaryText(const SyncSummary& summary);

}  // namespace adr
