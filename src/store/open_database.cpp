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
#include "base/program_end.h"
#include "store/collation.h"
#include "store/connection.h"
#include "store/convert_jet_db_file.h"
#include "store/convert_old_data.h"
#include "store/file_errors.h"
#include "store/file_names.h"
#include "store/jet_reader.h"
#include "store/schema.h"
#include "base/messages.h"

namespace adr {

namespace {

void failAndEnd(const QString& text) {
    MSG(text);
    END_PROGRAM();
}

// The previous version's file, when one is there and opens as a database, is
// taken over and then deleted. Anything else is left alone without a word.
void takeOverOldFile() {
    QStringList readable;
    for (const QString& name : allInWorkingDir(OLD_DB_FILE)) {
        try {
            JetDatabase::open(QDir::current().filePath(name));
            readable << name;
        } catch (const JetError&) {
        }
    }
    if (readable.isEmpty()) return;
    if (readable.size() > 1) {
        // Taking over one would leave the other to replace everything on the next start.
        MSG(QStringLiteral("%1が複数あるため引き継ぎません（%2）\r\n"
                           "引き継ぐファイルを1つだけ残してください")
                .arg(OLD_DB_FILE, readable.join(QStringLiteral("、"))));
        return;
    }
    const auto oldFile = std::optional<QString>(QDir::current().filePath(readable.front()));
    if (!CONVERT_OLD_DATA(*oldFile)) return;
    if (const int err = removeFile(*oldFile)) {
        // Left in place it would be taken over again, over whatever changes next.
        const QString name = QFileInfo(*oldFile).fileName();
        MSG(QStringLiteral("%1を引き継ぎましたが、削除できませんでした（%2）\r\n"
                           "次の起動でもう一度引き継がれるので、%1を移動してください")
                .arg(name, fileErrorReason(err)));
    }
}

}  // namespace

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

void OPEN_DATABASE() {
    const auto existing = findInWorkingDir(DB_FILE);
    if (existing && looksLikeJetFile(*existing)) {
        if (!convertJetDbFile(*existing)) return;
    } else if (existing) {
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
    takeOverOldFile();
}

}  // namespace adr
