#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "store/connection.h"

namespace adr {

// The server account. The password is never stored here.
struct SyncAccount {
    QString url;  // as the user gave it
    QString user;
    QString book;   // the address book's absolute URL, once found
    QString token;  // the collection's sync token of the last sync, if it has one
    QString ctag;   // its getctag of the last sync, for servers without tokens
};

// What an entry's card holds beyond name, phone and memo: its UID and its
// other lines, kept as the server or the imported file sent them.
struct CardRecord {
    QString uid;
    QString lines;  // the card's lines without BEGIN/END/UID/REV, CR LF between them
};

// One entry as it was when last synced with its card on the server.
struct SyncedEntry {
    QString name;    // the entry's name here
    QString href;    // the card's path on the server
    QString etag;    // its ETag then (empty: the PUT's answer never came)
    QString digest;  // of name, phone and memo as they were then
    QString fn;      // the card's FN, which may differ from the name here
};

// Every call throws DbError. Reading a file without the tables finds nothing;
// writing needs prepareSyncTables first (writeSyncAccount does it).
void prepareSyncTables(Connection& db);
bool hasTable(Connection& db, const QString& table);  // in the data file's own schema
std::optional<SyncAccount> readSyncAccount(Connection& db);
void writeSyncAccount(Connection& db, const SyncAccount& account);
// Forgets the account and every sync record; the entries and their cards stay.
void removeSyncAccount(Connection& db);
void writeSyncMarks(Connection& db, const QString& token, const QString& ctag);

QHash<QString, CardRecord> readCardRecords(Connection& db);  // by entry name
std::optional<CardRecord> readCardRecord(Connection& db, const QString& name);
void writeCardRecord(Connection& db, const QString& name, const CardRecord& card);
void removeCardRecord(Connection& db, const QString& name);

std::vector<SyncedEntry> readSyncedEntries(Connection& db);
void writeSyncedEntry(Connection& db, const SyncedEntry& entry);  // replaces the href's row
void removeSyncedEntry(Connection& db, const QString& href);

// Person writes of a sync, by exact name. Throw DbError.
void insertSyncedPerson(Connection& db, const QString& name, const QString& phone,
                        const QString& memo);
void updateSyncedPerson(Connection& db, const QString& oldName, const QString& name,
                        const QString& phone, const QString& memo);
void deleteSyncedPerson(Connection& db, const QString& name);
// The stored spelling of the entry whose name equals `name` in the name order,
// or nothing.
std::optional<QString> storedPersonName(Connection& db, const QString& name);

}  // namespace adr
