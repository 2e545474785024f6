#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "sync/sync_engine.h"

namespace adr {

// The account a background sync runs for.
struct SyncTarget {
    QString url;
    QString user;
    bool operator==(const SyncTarget&) const = default;
};

struct SyncOutcome {
    enum class Result { Synced, Failed, MassDeleteStopped, NoAccount };
    Result result = Result::Failed;
    SyncSummary summary;
    QString reason;  // Failed: why, for the user
    // The sync added, changed or deleted entries of the data file.
    bool changedHere() const;
};

// What the screens' background sync runs. account() is called on the screens'
// thread (a quick read of the data file); run() on a thread of its own, with
// its own connection to the data file, and never throws.
class SyncRunner {
  public:
    virtual ~SyncRunner() = default;
    virtual std::optional<SyncTarget> account() = 0;
    virtual SyncOutcome run(const QString& password, bool allowMassDelete) = 0;
};

// Syncs the data file of the working directory with its recorded account.
std::unique_ptr<SyncRunner> dataFileSyncRunner();

}  // namespace adr
