#include "store/open_database.h"

#include <sqlite3.h>

#include <QDir>
#include <cerrno>

#include "base/globals.h"
#include "store/collation.h"
#include "store/connection.h"
#include "store/file_errors.h"
#include "store/file_names.h"
#include "store/file_steps.h"
#include "store/jet_reader.h"
#include "store/schema.h"
#include "store/takeover_record.h"

namespace adr {

namespace {

struct TableColumns {
    QString table;
    QStringList columns;  // those the program reads or writes
    bool required;        // else made anew when missing
};

std::vector<TableColumns> tablesOfTheFile() {
    QStringList colours{QStringLiteral("PW")};
    for (const char* c : COLOR_COLUMNS) colours << QString::fromUtf8(c);
    return {
        {PERSON_TABLE,
         {QStringLiteral("名前"), QStringLiteral("電話"), QStringLiteral("内容")},
         true},
        {SETTING_TABLE, colours, false},
        {SETTING2_TABLE,
         {QStringLiteral("PW"), QStringLiteral("S_LEFT"), QStringLiteral("S_TOP"),
          QStringLiteral("WIDTH"), QStringLiteral("HEIGHT"), QStringLiteral("SCHEDULE"),
          QStringLiteral("MES")},
         false},
    };
}

QStringList columnsOf(Connection& db, const QString& table) {
    ResultSet r = db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    QStringList columns;
    while (r.next()) columns << r.text(0);
    return columns;
}

// True when a settings table is missing: it is made anew when first needed.
bool checkTables(Connection& db) {
    bool missing = false;
    for (const TableColumns& t : tablesOfTheFile()) {
        const QStringList present = columnsOf(db, t.table);
        if (present.isEmpty()) {
            // Any database opens; without the person table it is not this program's.
            if (t.required)
                throw DbError(SQLITE_NOTADB, QStringLiteral("no person table"), db.file());
            missing = true;
            continue;
        }
        for (const QString& column : t.columns) {
            if (!present.contains(column, Qt::CaseInsensitive))
                throw DbError::withReason(
                    SQLITE_CORRUPT,
                    QStringLiteral("表「%1」に列「%2」がありません").arg(t.table, column),
                    db.file());
        }
    }
    return missing;
}

void quickCheck(Connection& db) {
    ResultSet r = db.query(QStringLiteral("PRAGMA quick_check"));
    if (!r.next() || r.text(0) != QLatin1String("ok"))
        throw DbError(SQLITE_CORRUPT, QStringLiteral("quick_check failed"), db.file());
}

// A changed collator would leave the unique index of names in a wrong order.
bool nameIndexIsStale(Connection& db) {
    return db.scalar(QStringLiteral("PRAGMA application_id")).toLongLong() == APPLICATION_ID &&
           db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong() != collatorVersion();
}

void rebuildNameIndex(Connection& db) {
    Transaction t(db);
    db.execute(QStringLiteral("REINDEX %1").arg(QLatin1String(COLLATION_NAME)));
    db.execute(QStringLiteral("PRAGMA user_version = %1").arg(collatorVersion()));
    t.commit();
}

}  // namespace

NewDatabaseFile::NewDatabaseFile(const QString& fileName,
                                 const std::function<void(Connection&)>& fill)
    : path_(temporaryPath(fileName, QStringLiteral("new"))) {
    // Left by a process that had our number before us.
    removeFile(path_);
    removeFile(path_ + QStringLiteral("-journal"));
    // SQLite takes an empty file as an empty database, and gives the journal
    // the database's mode.
    if (const int err = createPrivateFile(path_)) {
        path_.clear();
        throw FileError(err, fileName);
    }
    try {
        Connection db = Connection::create(path_);
        db.execute(QStringLiteral("PRAGMA application_id = %1").arg(APPLICATION_ID));
        db.execute(QStringLiteral("PRAGMA user_version = %1").arg(collatorVersion()));
        Transaction t(db);
        CREATE_PERSON_TABLE(db);
        CREATE_SETTING_TABLE(db);
        CREATE_SETTING2_TABLE(db);
        if (fill) fill(db);
        t.commit();
        db.close();
        if (const int err = syncFile(path_)) throw FileError(err, fileName);
    } catch (...) {
        removeFile(path_);
        throw;
    }
    fileStepReached(FileStep::NewFileBuilt);
}

NewDatabaseFile::~NewDatabaseFile() {
    if (!path_.isEmpty()) removeFile(path_);
}

void createDatabaseFile(const QString& fileName, const std::function<void(Connection&)>& fill) {
    NewDatabaseFile built(fileName, fill);
    if (const int err = placeNewFile(built.path(), QDir::current().filePath(fileName)))
        throw FileError(err, fileName);
    built.placed();
    fileStepReached(FileStep::NewFilePlaced);
}

void checkDatabaseFile() {
    Connection db = Connection::open(QStringLiteral("Data Source=") + DB_FILE);
    const bool tableToMake = checkTables(db);
    const bool staleIndex = nameIndexIsStale(db);
    // Nothing is written into a file before it has passed the whole check. A
    // start that writes nothing spares itself the read of every page.
    if (tableToMake || staleIndex) quickCheck(db);
    if (staleIndex) rebuildNameIndex(db);
}

QStringList readableOldFiles() {
    QStringList readable;
    for (const QString& name : allInWorkingDir(OLD_DB_FILE)) {
        try {
            JetDatabase::open(QDir::current().filePath(name));
            readable << name;
        } catch (const JetError&) {
        }
    }
    return readable;
}

QStringList oldFilesToTakeOver() {
    QStringList pending;
    for (const QString& name : readableOldFiles())
        if (!wasTakenOver(QDir::current().filePath(name))) pending << name;
    return pending;
}

}  // namespace adr
