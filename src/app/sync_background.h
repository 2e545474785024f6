#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace adr {

class SecretStore;

// Keeps the entries in step with the server while the program is open: a sync
// at start, after every store or delete and every 15 minutes, each on a thread
// of its own with its own connection to the data file, so the screens never
// wait for the network. A failure is shown once, until a sync succeeds again.
// Nothing happens without an account.
void START_BACKGROUND_SYNC();
// After a store or delete; a sync already running is followed by one more.
void SYNC_SOON();
// Waits for a running sync to end (before the windows go).
void STOP_BACKGROUND_SYNC();

// Where the password is kept, and how it is asked (once) where it is not:
// the desktop's secret store and a masked box unless set otherwise (tests).
void setSyncPasswordSources(SecretStore* store, std::function<std::optional<QString>()> ask);
// True while a background sync runs (tests).
bool backgroundSyncRunning();

inline constexpr int SYNC_INTERVAL_MS = 15 * 60 * 1000;

}  // namespace adr
