/*
 * Identifies an old data file by its content and keeps a record in the current file of those taken
 * over. OldFileMark::of makes the mark, recordTakeover stores it, and wasTakenOver makes a fresh
 * mark and looks for a row with the same size and hash.
 */
#include "store/takeover_record.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "base/globals.h"
#include "store/connection.h"
#include "store/convert_old_data.h"
#include "store/file_errors.h"
#include "store/schema.h"

namespace adr {

namespace {

QString table() { return ident(QString::fromUtf8(TAKEOVER_TABLE)); }

}  // namespace

OldFileMark OldFileMark::of(const QString& path) {
    struct stat st {};
    // stat comes first because it leaves an exact reason in errno; the Qt calls below report only
    // failure, so they get fixed reasons.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw TakeoverError(QString(), fileErrorReason(errno));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw TakeoverError(QString(), fileErrorReason(EACCES));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) throw TakeoverError(QString(), fileErrorReason(EIO));
    OldFileMark mark;
    mark.name = QFileInfo(path).fileName();
    mark.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds in one number: 5 s and 250 ns give 5000000250.
    mark.modifiedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    mark.sha256 = hash.result().toHex();
    return mark;
}

// Nothing stops a second row for the same file; the lookup only asks whether the count is zero.
// Size is stored as text, and wasTakenOver binds it as text too.
void recordTakeover(Connection& db, const OldFileMark& mark) {
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ( ファイル名 TEXT,大きさ TEXT,"
                              "更新時刻 TEXT,SHA256 TEXT,引継日時 TEXT ) ;")
                   .arg(table()));
    db.execute(
        QStringLiteral("INSERT INTO %1 ( ファイル名,大きさ,更新時刻,SHA256,引継日時 ) "
                       "VALUES ( ?,?,?,?,? );")
            .arg(table()),
        {mark.name, QString::number(mark.size),
         QDateTime::fromMSecsSinceEpoch(mark.modifiedNs / 1000000, Qt::UTC)
             .toString(Qt::ISODateWithMs),
         QString::fromLatin1(mark.sha256), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
}

bool wasTakenOver(const QString& path) {
    try {
        // A connection of its own, so a take-over not yet committed on another one is not seen.
        Connection db = Connection::open(DB_CONNECT);
        // Checked before the mark is made, which spares hashing the whole old file when there is
        // no record.
        if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                     "AND name = ?"),
                      {QString::fromUtf8(TAKEOVER_TABLE)}) == QStringLiteral("0"))
            return false;
        const OldFileMark mark = OldFileMark::of(path);
        return db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE 大きさ = ? AND SHA256 = ?")
                             .arg(table()),
                         {QString::number(mark.size), QString::fromLatin1(mark.sha256)}) !=
               QStringLiteral("0");
    } catch (const DbError&) {
        // A database error also gives false, so false does not prove that the file was never taken
        // over.
        return false;
    } catch (const TakeoverError&) {
        return false;
    }
}

}  // namespace adr
