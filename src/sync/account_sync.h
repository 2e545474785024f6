#pragma once

#include <QString>

#include "store/connection.h"
#include "store/sync/sync_tables.h"
#include "sync/sync_engine.h"

namespace adr {

// One sync of the data file on `db` with the account's address book. An account
// that does not know its book yet finds it first and records it. Throws
// SyncError and DbError, as runSync does.
SyncSummary syncWithAccount(Connection& db, SyncAccount& account, const QString& password,
                            bool allowMassDelete);

}  // namespace adr
