#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "store/connection.h"
#include "store/sync/sync_tables.h"

namespace adr {

// The names of entries written since the last sync, kept by triggers in the
// data file itself, so that every writer (this program, the import, the
// sqlite3 shell) is seen. Installed only while an account exists: without one
// a write pays nothing. Every call throws DbError.

// True when all three triggers are on the person table.
bool changeTriggersInstalled(Connection& db);
// Creates the record and its triggers (names already there stay).
void installChangeTriggers(Connection& db);
// The triggers and the record go.
void removeChangeRecord(Connection& db);

struct EntryTexts {
    QString name, phone, memo;
};

// The entries whose names were written, by exact name (a name that is gone is
// left out).
std::vector<EntryTexts> readChangedEntries(Connection& db);
// The entry named exactly `name`, or nothing.
std::optional<EntryTexts> readEntryNamed(Connection& db, const QString& name);
// The sync records of written names and of creates whose answer never came.
std::vector<SyncedEntry> readSyncedEntriesOfChanges(Connection& db);
std::optional<SyncedEntry> readSyncedEntry(Connection& db, const QString& href);
qsizetype countPersons(Connection& db);
qsizetype countSyncedEntries(Connection& db);

// One written name with what is here and what was last synced of it.
struct ChangeCheck {
    QString name;
    std::optional<EntryTexts> entry;
    std::vector<SyncedEntry> states;
};
std::vector<ChangeCheck> readChangeChecks(Connection& db);
bool hasRecordedChanges(Connection& db);
// Forgets every written name but these.
void forgetChangesExcept(Connection& db, const std::vector<QString>& keep);

}  // namespace adr
