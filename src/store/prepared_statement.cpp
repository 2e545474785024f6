/*
 * Compiles SQL text into a statement handle owned by the object, or throws DbError if the
 * connection is closed or SQLite rejects the text.
 */
#include "store/prepared_statement.h"

#include <sqlite3.h>

#include "store/db_error.h"

namespace adr {

PreparedStatement::PreparedStatement(Connection& connection, const QString& sql)
    : file_(connection.file()) {
    sqlite3* db = connection.handle();
    if (!db) throw DbError(SQLITE_MISUSE, QStringLiteral("connection is closed"), file_);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    stmt_.reset(raw);
    if (rc != SQLITE_OK) {
        // The error is built first, as later SQLite calls on the connection may replace its
        // message.
        const DbError e = dbError(db, rc, file_);
        stmt_.reset();
        throw e;
    }
}

}  // namespace adr
