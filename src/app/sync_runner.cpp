/*
 * Runs syncs against the data file of the working directory. Each call opens its own connection,
 * so the two can come from different threads without sharing one. Errors of the store and the sync
 * are caught here: a failed account lookup looks like no account, and a failed run becomes a
 * result with its reason.
 */
#include "app/sync_runner.h"

#include "base/globals.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/sync/sync_tables.h"
#include "sync/account_sync.h"
#include "sync/sync_error.h"

namespace adr {

// Tells whether the entries on screen are out of date: a sync that only added two cards on the
// server gives false, one with a conflict gives true.
bool SyncOutcome::changedHere() const {
    return !summary.addedHere.isEmpty() || !summary.changedHere.isEmpty() ||
           !summary.deletedHere.isEmpty() || !summary.conflicts.isEmpty();
}

namespace {

class DataFileRunner final : public SyncRunner {
  public:
    std::optional<SyncTarget> account() override {
        try {
            Connection db = Connection::open(DB_CONNECT);
            if (const std::optional<SyncAccount> a = readSyncAccount(db))
                return SyncTarget{a->url, a->user};
        } catch (const DbError&) {
            // Unreadable now: the next chance tries again.
        }
        return std::nullopt;
    }

    SyncOutcome run(const QString& password, bool allowMassDelete) override {
        SyncOutcome out;
        try {
            Connection db = Connection::open(DB_CONNECT);
            std::optional<SyncAccount> account = readSyncAccount(db);
            // The account may have been removed since account() was called.
            if (!account) {
                out.result = SyncOutcome::Result::NoAccount;
                return out;
            }
            out.summary = syncWithAccount(db, *account, password, allowMassDelete);
            // A stopped sync keeps its summary, since the question to the user needs its two
            // counts.
            out.result = out.summary.massDeleteStopped ? SyncOutcome::Result::MassDeleteStopped
                                                       : SyncOutcome::Result::Synced;
        } catch (const SyncError& e) {
            out.result = SyncOutcome::Result::Failed;
            out.reason = e.reason();
        } catch (const DbError& e) {
            out.result = SyncOutcome::Result::Failed;
            out.reason = QStringLiteral("%1（%2）").arg(DB_FILE, e.reason());
        }
        return out;
    }
};

}  // namespace

std::unique_ptr<SyncRunner> dataFileSyncRunner() { return std::make_unique<DataFileRunner>(); }

}  // namespace adr
