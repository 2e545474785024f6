#include "store/open_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "app/globals.h"
#include "app/program_end.h"
#include "store/collation.h"
#include "store/connection.h"
#include "store/file_names.h"
#include "store/schema.h"
#include "ui/messages.h"

namespace adr {

namespace {

void failAndEnd(const QString& text) {
    MSG(text);
    END_PROGRAM();
}

}  // namespace

void createDatabaseFile(const QString& fileName) {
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
        t.commit();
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

void OPEN_DATABASE() {
    if (findInWorkingDir(DB_FILE)) {
        try {
            Connection db = Connection::open(QStringLiteral("Data Source=") + DB_FILE);
            if (!hasPersonTable(db))
                throw DbError(SQLITE_NOTADB, QStringLiteral("no person table"), DB_FILE);
        } catch (const DbError& e) {
            // It exists: never offer to create it over the user's data.
            failAndEnd(QStringLiteral("%1を開けないため処理を続行できないので終了します（%2）")
                           .arg(DB_FILE, e.reason()));
            return;
        }
    } else {
        if (MSG(DB_FILE + QStringLiteral("が見つかりません､新規作成しますか?"),
                MsgButtons::OkCancel) != MsgAnswer::Ok) {
            failAndEnd(DB_FILE + QStringLiteral("がないために処理が続行できないので終了します"));
            return;
        }
        try {
            createDatabaseFile(DB_FILE);
        } catch (const DbError& e) {
            failAndEnd(QStringLiteral("%1を作成できないため処理を続行できないので終了します（%2）")
                           .arg(DB_FILE, e.reason()));
            return;
        }
    }
}

}  // namespace adr
