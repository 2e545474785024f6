#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "store/connection.h"
#include "store/sync/sync_tables.h"
#include "sync/carddav_book.h"

namespace adr {

struct SyncOptions {
    bool allowMassDelete = false;
    QDate today = QDate::currentDate();  // for the names of conflict copies
};

// What one sync did, entry names included.
struct SyncSummary {
    QStringList addedHere, changedHere, deletedHere;
    QStringList addedThere, changedThere, deletedThere;
    QStringList conflicts;  // the names the second versions were kept under
    // Stopped before any change: it would have deleted this many.
    bool massDeleteStopped = false;
    int wouldDeleteHere = 0, wouldDeleteThere = 0;
    bool changedAnything() const;
};

// One two-way sync of the data file open on `db` with `book`. Local changes
// are committed in transactions and every server step can be repeated, so a
// sync stopped anywhere leaves the file whole and the next one converges.
// Throws SyncError (after committing what was done) and DbError.
SyncSummary runSync(Connection& db, CardDavBook& book, const SyncOptions& options);

// A sync stops and asks when it would delete more than half the entries of a
// side, and more than this many.
inline constexpr int MASS_DELETE_FLOOR = 10;

}  // namespace adr
