/*
 * Records which person names were written, and pairs them with the current rows and the stored
 * sync state. installChangeTriggers() sets triggers on the person table that add names to 同期変更;
 * the read functions match that table against the person table and 同期状態, and forgetChangesExcept()
 * cuts it down to the names given. Reads treat a missing 同期変更 or 同期状態 as an empty one.
 */
#include "store/sync/entry_changes.h"

#include <QHash>

#include "base/globals.h"
#include "store/schema.h"
#include "store/sync/sync_tables.h"

namespace adr {

namespace {

// These names are stored in the database file; a renamed trigger would leave the old one in place,
// since triggers are dropped by name.
const QString kChanges = QStringLiteral("同期変更");
const QString kSynced = QStringLiteral("同期状態");
const QString kOnInsert = QStringLiteral("同期変更_追加");
const QString kOnUpdate = QStringLiteral("同期変更_変更");
const QString kOnDelete = QStringLiteral("同期変更_削除");

// A name as the triggers record it: a row without one is recorded as the empty
// text, as the sync reads it.
QString recorded(const char* row) {
    return QStringLiteral("INSERT OR IGNORE INTO %1 ( 名前 ) VALUES ( coalesce(%2.名前,'') ) ;")
        .arg(ident(kChanges), QLatin1String(row));
}

// The rows an INSERT or UPDATE OR REPLACE will delete for the new name: their
// delete triggers do not fire.
QString replaced(const QString& person) {
    // Storing "ｱ" over "ア" with REPLACE records both: "ア" here, as the row about to go, and "ｱ" as
    // the new name.
    return QStringLiteral(
               "INSERT OR IGNORE INTO %1 ( 名前 ) SELECT 名前 FROM %2 WHERE 名前 = NEW.名前 ;")
        .arg(ident(kChanges), person);
}

void dropChangeTriggers(Connection& db) {
    for (const QString& trigger : {kOnInsert, kOnUpdate, kOnDelete})
        db.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ;").arg(ident(trigger)));
}

}  // namespace

bool changeTriggersInstalled(Connection& db) {
    // All three triggers must be there: with one missing, that kind of write would go unrecorded.
    return hasTable(db, kChanges) &&
           db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                    "tbl_name = ? AND name IN ( ?,?,? )"),
                     {PERSON_TABLE, kOnInsert, kOnUpdate, kOnDelete}) == QStringLiteral("3");
}

void installChangeTriggers(Connection& db) {
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ( 名前 TEXT PRIMARY KEY ) ;")
                   .arg(ident(kChanges)));
    const QString person = ident(PERSON_TABLE);
    dropChangeTriggers(db);
    // Before the write, so that what a REPLACE takes away is seen too; a
    // statement that fails takes its records back with it.
    db.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 BEGIN %3 %4 END ;")
                   .arg(ident(kOnInsert), person, replaced(person), recorded("NEW")));
    // A rename from A to B records both: A, which has no row afterwards, and B, which has.
    db.execute(
        QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 BEGIN %3 %4 %5 END ;")
            .arg(ident(kOnUpdate), person, replaced(person), recorded("OLD"), recorded("NEW")));
    db.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 BEGIN %3 END ;")
                   .arg(ident(kOnDelete), person, recorded("OLD")));
}

void removeChangeRecord(Connection& db) {
    // Triggers go first; left behind without their table, they would make writes to the person
    // table fail.
    dropChangeTriggers(db);
    db.execute(QStringLiteral("DROP TABLE IF EXISTS %1 ;").arg(ident(kChanges)));
}

std::vector<EntryTexts> readChangedEntries(Connection& db) {
    std::vector<EntryTexts> out;
    if (!hasTable(db, kChanges)) return out;
    // The join goes through the person table's index; names are then compared
    // byte for byte, as the sync keys them.
    ResultSet r = db.query(QStringLiteral("SELECT c.名前,p.名前,p.電話,p.内容 FROM %1 AS c "
                                          "JOIN %2 AS p ON p.名前 = c.名前 ;")
                               .arg(ident(kChanges), ident(PERSON_TABLE)));
    while (r.next()) {
        QString name = r.text(1);
        // A recorded "ｱ" joins a row stored as "ア" and is dropped here; a deleted name finds no
        // row to join.
        if (name == r.text(0)) out.push_back({std::move(name), r.text(2), r.text(3)});
    }
    return out;
}

std::optional<EntryTexts> readEntryNamed(Connection& db, const QString& name) {
    ResultSet r = db.query(
        QStringLiteral("SELECT 名前,電話,内容 FROM %1 WHERE 名前 = ? ;").arg(ident(PERSON_TABLE)),
        {name});
    // Unlike readPerson(), asking for "ｱ" does not return an entry stored as "ア".
    while (r.next())
        if (r.text(0) == name) return EntryTexts{name, r.text(1), r.text(2)};
    return std::nullopt;
}

std::vector<SyncedEntry> readSyncedEntriesOfChanges(Connection& db) {
    std::vector<SyncedEntry> rows;
    if (!hasTable(db, kSynced) || !hasTable(db, kChanges)) return rows;
    // Rows with a NULL or empty ETAG come back too, whether or not their name was recorded.
    ResultSet r = db.query(QStringLiteral("SELECT 名前,HREF,ETAG,DIGEST,FN FROM %1 WHERE 名前 IN ( "
                                          "SELECT 名前 FROM %2 ) OR coalesce(ETAG,'') = '' ;")
                               .arg(ident(kSynced), ident(kChanges)));
    while (r.next()) rows.push_back({r.text(0), r.text(1), r.text(2), r.text(3), r.text(4)});
    return rows;
}

std::optional<SyncedEntry> readSyncedEntry(Connection& db, const QString& href) {
    if (!hasTable(db, kSynced)) return std::nullopt;
    ResultSet r =
        db.query(QStringLiteral("SELECT 名前,HREF,ETAG,DIGEST,FN FROM %1 WHERE HREF = ? ;")
                     .arg(ident(kSynced)),
                 {href});
    if (!r.next()) return std::nullopt;
    return SyncedEntry{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4)};
}

qsizetype countPersons(Connection& db) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1 ;").arg(ident(PERSON_TABLE)))
        .toLongLong();
}

qsizetype countSyncedEntries(Connection& db) {
    if (!hasTable(db, kSynced)) return 0;
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1 ;").arg(ident(kSynced))).toLongLong();
}

std::vector<ChangeCheck> readChangeChecks(Connection& db) {
    std::vector<ChangeCheck> out;
    if (!hasTable(db, kChanges)) return out;
    // Maps a name to its position in out; positions stay good while the vector grows, pointers
    // would not.
    QHash<QString, qsizetype> at;
    {
        ResultSet r = db.query(QStringLiteral("SELECT 名前 FROM %1 ;").arg(ident(kChanges)));
        while (r.next()) {
            at.insert(r.text(0), static_cast<qsizetype>(out.size()));
            // A deleted name keeps the empty entry; its states are still filled in below.
            out.push_back({r.text(0), std::nullopt, {}});
        }
    }
    // value() answers 0 for an unknown name, so names must match the recorded ones byte for byte,
    // which readChangedEntries() sees to. e.name is still whole when looked up, as std::move is
    // only a cast.
    for (EntryTexts& e : readChangedEntries(db)) out[at.value(e.name)].entry = std::move(e);
    if (hasTable(db, kSynced)) {
        ResultSet r =
            db.query(QStringLiteral("SELECT 名前,HREF,ETAG,DIGEST,FN FROM %1 WHERE 名前 IN ( "
                                    "SELECT 名前 FROM %2 ) ;")
                         .arg(ident(kSynced), ident(kChanges)));
        while (r.next())
            out[at.value(r.text(0))].states.push_back(
                {r.text(0), r.text(1), r.text(2), r.text(3), r.text(4)});
    }
    return out;
}

bool hasRecordedChanges(Connection& db) {
    return hasTable(db, kChanges) &&
           db.scalar(QStringLiteral("SELECT EXISTS ( SELECT 1 FROM %1 ) ;").arg(ident(kChanges))) ==
               QStringLiteral("1");
}

void forgetChangesExcept(Connection& db, const std::vector<QString>& keep) {
    if (!hasTable(db, kChanges)) return;
    // Both steps belong in one transaction of the caller's; a failure in between would lose the
    // names to keep. Names in keep are stored even if they were not recorded before.
    db.execute(QStringLiteral("DELETE FROM %1 ;").arg(ident(kChanges)));
    for (const QString& name : keep)
        db.execute(
            QStringLiteral("INSERT OR IGNORE INTO %1 ( 名前 ) VALUES ( ? ) ;").arg(ident(kChanges)),
            {name});
}

}  // namespace adr
