#pragma once

#include <memory>

namespace adr {

class PasswordPrompt;
class SecretStore;
class SyncRunner;
class SyncScheduler;
class SyncTicker;

// The open program's background sync, once the list is shown. Without a
// recorded account it only looks for one at each chance (a store, a tick).
struct BackgroundSyncParts {
    std::shared_ptr<SyncRunner> runner;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<PasswordPrompt> prompt;
    std::unique_ptr<SyncTicker> ticker;
};
void START_BACKGROUND_SYNC();  // the real parts
void START_BACKGROUND_SYNC(BackgroundSyncParts parts);
void STOP_BACKGROUND_SYNC();  // waits for a sync on its way
SyncScheduler* BACKGROUND_SYNC();

// After a store or delete on the screens.
void SYNC_AFTER_STORE();

// The list is rebuilt on the name of its current row, keeping the extraction in
// force; while another screen or a box is in front, once the list is in front again.
void REBUILD_LIST_AFTER_SYNC();

}  // namespace adr
