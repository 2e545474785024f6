/*
 * Keeps the state of a sync in three tables of the data file (the account's single row, card
 * records by entry name, synced states by card path) and writes the person rows a sync changes.
 * The readers here look for their table first; the plain writers do not, so the tables must exist
 * before a card record or synced state is written. No function opens a transaction: a caller whose
 * steps must succeed or fail together has to hold one around them. Results are filled by position,
 * which ties each SELECT's column order to the field order of its struct.
 */
#include "store/sync/sync_tables.h"

#include "base/globals.h"
#include "store/schema.h"
#include "store/sync/entry_changes.h"

namespace adr {

namespace {

const QString kAccount = QStringLiteral("同期アカウント");
const QString kCards = QStringLiteral("カード");
const QString kSynced = QStringLiteral("同期状態");

}  // namespace

// The table name is bound as a value to compare with, so it is passed bare, not through ident().
// The count comes back as text, hence the comparison with "0".
bool hasTable(Connection& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                    "name = ?"),
                     {table}) != QStringLiteral("0");
}

// Names are keys here byte for byte: the person table keeps them unique in the
// name order, so no two differ only in ways the collation ignores.
void prepareSyncTables(Connection& db) {
    // IF NOT EXISTS leaves an existing table and its rows untouched, so a column added to these
    // statements does not reach files that already have the table.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ( ID INTEGER PRIMARY KEY,URL TEXT,"
                              "USER TEXT,BOOK TEXT,TOKEN TEXT,CTAG TEXT ) ;")
                   .arg(ident(kAccount)));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ( 名前 TEXT PRIMARY KEY,UID TEXT,"
                              "LINES TEXT ) ;")
                   .arg(ident(kCards)));
    // Only HREF is unique: two cards on the server may stand under the same name here.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ( HREF TEXT PRIMARY KEY,名前 TEXT,"
                              "ETAG TEXT,DIGEST TEXT,FN TEXT ) ;")
                   .arg(ident(kSynced)));
}

std::optional<SyncAccount> readSyncAccount(Connection& db) {
    if (!hasTable(db, kAccount)) return std::nullopt;
    ResultSet r = db.query(QStringLiteral("SELECT URL,USER,BOOK,TOKEN,CTAG FROM %1 WHERE ID = 1 ;")
                               .arg(ident(kAccount)));
    if (!r.next()) return std::nullopt;
    return SyncAccount{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4)};
}

// The fixed ID 1 with OR REPLACE keeps a single account. The whole row is replaced, sync marks
// included, so `a` must carry the token and ctag that are to stay; writeSyncMarks changes those
// two alone.
void writeSyncAccount(Connection& db, const SyncAccount& a) {
    prepareSyncTables(db);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO %1 ( ID,URL,USER,BOOK,TOKEN,CTAG ) VALUES "
                              "( 1,?,?,?,?,? ) ;")
                   .arg(ident(kAccount)),
               {a.url, a.user, a.book, a.token, a.ctag});
}

// Each table is checked because a file that never synced has neither. The card records are left,
// so UIDs and extra lines survive for a later account.
void removeSyncAccount(Connection& db) {
    if (hasTable(db, kAccount)) db.execute(QStringLiteral("DELETE FROM %1 ;").arg(ident(kAccount)));
    if (hasTable(db, kSynced)) db.execute(QStringLiteral("DELETE FROM %1 ;").arg(ident(kSynced)));
    // Without an account, writes to the entries record nothing.
    removeChangeRecord(db);
}

// An UPDATE, so without an account row it stores nothing and raises no error; without the table it
// throws.
void writeSyncMarks(Connection& db, const QString& token, const QString& ctag) {
    db.execute(
        QStringLiteral("UPDATE %1 SET TOKEN = ?,CTAG = ? WHERE ID = 1 ;").arg(ident(kAccount)),
        {token, ctag});
}

QHash<QString, CardRecord> readCardRecords(Connection& db) {
    QHash<QString, CardRecord> cards;
    if (!hasTable(db, kCards)) return cards;
    ResultSet r = db.query(QStringLiteral("SELECT 名前,UID,LINES FROM %1 ;").arg(ident(kCards)));
    while (r.next()) cards.insert(r.text(0), CardRecord{r.text(1), r.text(2)});
    return cards;
}

std::optional<CardRecord> readCardRecord(Connection& db, const QString& name) {
    if (!hasTable(db, kCards)) return std::nullopt;
    ResultSet r = db.query(
        QStringLiteral("SELECT UID,LINES FROM %1 WHERE 名前 = ? ;").arg(ident(kCards)), {name});
    if (!r.next()) return std::nullopt;
    return CardRecord{r.text(0), r.text(1)};
}

void writeCardRecord(Connection& db, const QString& name, const CardRecord& card) {
    db.execute(QStringLiteral("INSERT OR REPLACE INTO %1 ( 名前,UID,LINES ) VALUES ( ?,?,? ) ;")
                   .arg(ident(kCards)),
               {name, card.uid, card.lines});
}

void removeCardRecord(Connection& db, const QString& name) {
    if (hasTable(db, kCards))
        db.execute(QStringLiteral("DELETE FROM %1 WHERE 名前 = ? ;").arg(ident(kCards)), {name});
}

// Name comes before HREF here, unlike in the table, because SyncedEntry starts with the name.
std::vector<SyncedEntry> readSyncedEntries(Connection& db) {
    std::vector<SyncedEntry> rows;
    if (!hasTable(db, kSynced)) return rows;
    ResultSet r =
        db.query(QStringLiteral("SELECT 名前,HREF,ETAG,DIGEST,FN FROM %1 ;").arg(ident(kSynced)));
    while (r.next()) rows.push_back({r.text(0), r.text(1), r.text(2), r.text(3), r.text(4)});
    return rows;
}

// The path decides which row is replaced: writing the same href first with name A and then with
// name B leaves one row, named B.
void writeSyncedEntry(Connection& db, const SyncedEntry& e) {
    db.execute(QStringLiteral("INSERT OR REPLACE INTO %1 ( HREF,名前,ETAG,DIGEST,FN ) VALUES "
                              "( ?,?,?,?,? ) ;")
                   .arg(ident(kSynced)),
               {e.href, e.name, e.etag, e.digest, e.fn});
}

void removeSyncedEntry(Connection& db, const QString& href) {
    if (hasTable(db, kSynced))
        db.execute(QStringLiteral("DELETE FROM %1 WHERE HREF = ? ;").arg(ident(kSynced)), {href});
}

// A plain INSERT: a name already taken makes it throw instead of overwriting that entry.
void insertSyncedPerson(Connection& db, const QString& name, const QString& phone,
                        const QString& memo) {
    db.execute(QStringLiteral("INSERT INTO %1 ( 名前,電話,内容 ) VALUES ( ?,?,? ) ;")
                   .arg(ident(PERSON_TABLE)),
               {name, phone, memo});
}

// The values follow the order of the question marks, so oldName, used in the WHERE, comes last.
// Card and synced records keep the old name until the caller rewrites them.
void updateSyncedPerson(Connection& db, const QString& oldName, const QString& name,
                        const QString& phone, const QString& memo) {
    db.execute(QStringLiteral("UPDATE %1 SET 名前 = ?,電話 = ?,内容 = ? WHERE 名前 = ? ;")
                   .arg(ident(PERSON_TABLE)),
               {name, phone, memo, oldName});
}

void deleteSyncedPerson(Connection& db, const QString& name) {
    db.execute(QStringLiteral("DELETE FROM %1 WHERE 名前 = ? ;").arg(ident(PERSON_TABLE)), {name});
}

// The result can differ in bytes from `name`. Card records are keyed by bytes, so look them up
// with the returned spelling.
std::optional<QString> storedPersonName(Connection& db, const QString& name) {
    ResultSet r = db.query(
        QStringLiteral("SELECT 名前 FROM %1 WHERE 名前 = ? LIMIT 1 ;").arg(ident(PERSON_TABLE)),
        {name});
    if (!r.next()) return std::nullopt;
    return r.text(0);
}

}  // namespace adr
