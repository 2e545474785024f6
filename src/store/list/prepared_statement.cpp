/*
 * Keeps one compiled SQLite statement for repeated use, so the SQL is parsed once. Each execution
 * goes through a Run, which resets the statement, binds its parameters, steps through the rows and
 * resets it again when destroyed. All Runs of a statement share its one cursor, so only one may be
 * live at a time. Failures surface as DbError carrying the connection's file.
 */
#include "store/list/prepared_statement.h"

#include <sqlite3.h>

#include "store/connection.h"
#include "store/db_error.h"

namespace adr {

PreparedStatement::PreparedStatement(Connection& connection, const QString& sql)
    : file_(connection.file()) {
    sqlite3* db = connection.handle();
    if (!db) throw DbError(SQLITE_MISUSE, QStringLiteral("connection is closed"), file_);
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        // The error is copied before finalizing, since later calls on the connection may overwrite
        // its code and message.
        const DbError e(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), file_);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw e;
    }
}

PreparedStatement::PreparedStatement(PreparedStatement&& other) noexcept
    : stmt_(other.stmt_), file_(std::move(other.file_)) {
    other.stmt_ = nullptr;
}

PreparedStatement& PreparedStatement::operator=(PreparedStatement&& other) noexcept {
    if (this != &other) {
        // Frees the statement held so far; finalizing null does nothing, so assigning over an
        // empty object works.
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        file_ = std::move(other.file_);
        other.stmt_ = nullptr;
    }
    return *this;
}

PreparedStatement::~PreparedStatement() { sqlite3_finalize(stmt_); }

void PreparedStatement::fail(int code) const {
    sqlite3* db = stmt_ ? sqlite3_db_handle(stmt_) : nullptr;
    throw DbError(
        db ? sqlite3_extended_errcode(db) : code,
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code)),
        file_);
}

PreparedStatement::Run::Run(PreparedStatement& statement, const QVariantList& params)
    : s_(statement) {
    if (!s_.stmt_)
        throw DbError(SQLITE_MISUSE, QStringLiteral("statement is not prepared"), s_.file_);
    sqlite3_reset(s_.stmt_);
    // A reset keeps the old bindings, so they are cleared separately.
    sqlite3_clear_bindings(s_.stmt_);
    bindParameters(s_.stmt_, params, s_.file_);
}

// Without this reset, a Run left before its last row would keep its read transaction open.
PreparedStatement::Run::~Run() { sqlite3_reset(s_.stmt_); }

bool PreparedStatement::Run::next() {
    const int rc = sqlite3_step(s_.stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    s_.fail(rc);
}

bool PreparedStatement::Run::isNull(int column) const {
    return sqlite3_column_type(s_.stmt_, column) == SQLITE_NULL;
}

QString PreparedStatement::Run::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_.stmt_, column));
    if (!p) return {};
    // The byte count is asked for after the text, so it measures the UTF-8 form.
    return QString::fromUtf8(p, sqlite3_column_bytes(s_.stmt_, column));
}

std::int64_t PreparedStatement::Run::int64(int column) const {
    return sqlite3_column_int64(s_.stmt_, column);
}

}  // namespace adr
