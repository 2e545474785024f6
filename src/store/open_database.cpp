#include "store/open_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "base/globals.h"
#include "store/collation.h"
#include "store/connection.h"
#include "store/file_errors.h"
#include "store/file_names.h"
#include "store/jet_reader.h"
#include "store/schema.h"

namespace adr {

void createDatabaseFile(const QString& fileName, const std::function<void(Connection&)>& fill,
                        const std::function<void()>& beforePlacing) {
    const QString finalPath = QDir::current().filePath(fileName);
    const QString tempPath = QDir::current().filePath(
        QStringLiteral(".%1.%2.new").arg(fileName).arg(QCoreApplication::applicationPid()));
    QFile::remove(tempPath);
    try {
        Connection db = Connection::create(tempPath);
        db.execute(QStringLiteral("PRAGMA application_id = %1").arg(APPLICATION_ID));
        db.execute(QStringLiteral("PRAGMA user_version = %1").arg(collatorVersion()));
        Transaction t(db);
        CREATE_PERSON_TABLE(db);
        CREATE_SETTING_TABLE(db);
        CREATE_SETTING2_TABLE(db);
        if (fill) fill(db);
        t.commit();
        db.close();
        if (beforePlacing) beforePlacing();
    } catch (...) {
        QFile::remove(tempPath);
        throw;
    }
    // Never over a file that appeared meanwhile.
    const int err = placeNewFile(tempPath, finalPath);
    QFile::remove(tempPath);
    if (err != 0) {
        throw DbError(err == EEXIST                   ? SQLITE_CANTOPEN
                      : err == EFBIG || err == ENOSPC ? SQLITE_FULL
                                                      : SQLITE_IOERR,
                      QString::fromLocal8Bit(std::strerror(err)), fileName);
    }
}

void checkDatabaseFile() {
    Connection db = Connection::open(QStringLiteral("Data Source=") + DB_FILE);
    if (!hasPersonTable(db))
        throw DbError(SQLITE_NOTADB, QStringLiteral("no person table"), DB_FILE);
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

}  // namespace adr
