/*
 * Turns SQLite result codes into exceptions that can explain themselves in Japanese. A failed call
 * goes through dbError, which picks the code and message to keep; reason() later maps that code to
 * a sentence, reading the message only for a missing table or column. Errors built by withReason
 * carry their own sentence and skip the mapping.
 */
#include "store/db_error.h"

#include <sqlite3.h>

namespace adr {

DbError::DbError(int code, const QString& detail, const QString& file)
    : std::runtime_error(detail.toStdString()), code_(code), detail_(detail), file_(file) {}

// The reason also serves as detail, so what() carries the same words in UTF-8.
DbError DbError::withReason(int code, const QString& reason, const QString& file) {
    DbError e(code, reason, file);
    e.reason_ = reason;
    return e;
}

bool DbError::isUniqueViolation() const {
    // Needs the extended code: 2067 (unique) or 1555 (primary key) match, while a bare 19
    // (SQLITE_CONSTRAINT) does not and gets the general constraint text.
    return code_ == SQLITE_CONSTRAINT_UNIQUE || code_ == SQLITE_CONSTRAINT_PRIMARYKEY;
}

bool DbError::isMissingTable() const {
    // SQLite reports a missing table as plain SQLITE_ERROR, so only the message tells it apart.
    return (code_ & 0xff) == SQLITE_ERROR && detail_.startsWith(QLatin1String("no such table"));
}

namespace {

// The name after "no such table: " or "no such column: ", without its schema.
QString missingName(const QString& detail) {
    // "no such table: main.t" gives "t"; without a colon the result is empty and missing() leaves
    // the name out.
    const qsizetype colon = detail.indexOf(QLatin1String(": "));
    if (colon < 0) return {};
    const QString name = detail.mid(colon + 2).trimmed();
    return name.startsWith(QLatin1String("main.")) ? name.mid(5) : name;
}

}  // namespace

QString DbError::missing(const QString& what) const {
    const QString name = missingName(detail_);
    return name.isEmpty() ? QStringLiteral("%1がありません").arg(what)
                          : QStringLiteral("%1「%2」がありません").arg(what, name);
}

QString DbError::reason() const {
    if (!reason_.isEmpty()) return reason_;
    // The low byte is the primary code, so extended codes share its case: 2067 & 0xff is 19.
    switch (code_ & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return QStringLiteral("データベースではないか、壊れています");
        case SQLITE_PERM:
        case SQLITE_AUTH: return QStringLiteral("使用する権限がありません");
        case SQLITE_CANTOPEN: return QStringLiteral("ファイルを開けません");
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return QStringLiteral("ほかのプログラムが使用中です");
        case SQLITE_READONLY: return QStringLiteral("書き込みできません");
        case SQLITE_FULL: return QStringLiteral("ディスクの空きがありません");
        case SQLITE_IOERR: return QStringLiteral("読み書きに失敗しました");
        case SQLITE_CONSTRAINT:
            if (isUniqueViolation()) return QStringLiteral("同じ名前がすでに登録されています");
            return QStringLiteral("データの制約に反します");
        case SQLITE_TOOBIG: return QStringLiteral("データが大きすぎます");
        case SQLITE_NOMEM: return QStringLiteral("メモリが足りません");
        case SQLITE_NOLFS: return QStringLiteral("ファイルが大きすぎます");
        case SQLITE_PROTOCOL: return QStringLiteral("ファイルをロックできません");
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH: return QStringLiteral("データベースの形が合いません");
        case SQLITE_ERROR:
            if (isMissingTable()) return missing(QStringLiteral("表"));
            if (detail_.startsWith(QLatin1String("no such column")))
                return missing(QStringLiteral("列"));
            break;
        default: break;
    }
    // The engine's own text is English: only its number is shown.
    return QStringLiteral("データベースの処理に失敗しました（エラー番号 %1）").arg(code_);
}

DbError dbError(sqlite3* db, int code, const QString& file) {
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const QString detail =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    // An extended code of 2067 is kept for a `code` of 19, but not for 5, whose low byte differs.
    return DbError((extended & 0xff) == (code & 0xff) ? extended : code, detail, file);
}

}  // namespace adr
