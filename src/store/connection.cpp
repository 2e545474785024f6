/*
 * Wraps SQLite so that handles free themselves and a failed open, prepare or step arrives as
 * DbError. Opening sets the connection up and reads the schema once, so a file that is no database
 * fails there. SQL then goes one of two ways: query() hands out a fresh statement owned by its
 * ResultSet, while execute() runs one kept in reused_ and leaves it reset. Both bind through
 * bindParameters and step through ResultSet::next(). A result on a kept statement must close
 * before that statement is dropped.
 */
#include "store/connection.h"

#include <sqlite3.h>

#include <QStringList>
#include <cstring>
#include <utility>

#include "store/busy_wait.h"
#include "store/collation.h"
#include "store/file_names.h"
#include "store/prepared_statement.h"

namespace adr {

// With statements still open, sqlite3_close would refuse and leave the handle behind; the v2 call
// puts the real close off until the last one is finalized.
void CloseConnection::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void FinalizeStatement::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
// Defined here because deleting needs the complete PreparedStatement, which the header only
// declares.
void DropStatement::operator()(PreparedStatement* statement) const noexcept { delete statement; }

void bindParameters(sqlite3_stmt* stmt, const QVariantList& params, const QString& file) {
    // SQLite reads an unbound parameter as Null without complaint, so a list that is too short has
    // to be refused here.
    if (sqlite3_bind_parameter_count(stmt) != params.size())
        throw DbError(SQLITE_RANGE, QStringLiteral("parameter count does not match"), file);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const int at = i + 1;
        // In Qt 6 a QVariant holding a null QString is not null itself: it goes on to the default
        // case and is bound as empty text.
        if (v.isNull()) {
            sqlite3_bind_null(stmt, at);
            continue;
        }
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool: sqlite3_bind_int64(stmt, at, v.toLongLong()); break;
            case QMetaType::Double: sqlite3_bind_double(stmt, at, v.toDouble()); break;
            default: {
                const QByteArray utf8 = v.toString().toUtf8();
                // utf8 is gone at the end of this block, so SQLITE_TRANSIENT has SQLite take its
                // own copy.
                sqlite3_bind_text64(stmt, at, utf8.constData(),
                                    static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
            }
        }
    }
}

// "Mode=x;data source = a.db ;" gives "a.db". Only the first '=' divides a part, so the value may
// hold more of them. Without such a part the result is empty.
QString dataSource(const QString& connectString) {
    const QStringList parts = connectString.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (part.left(eq).trimmed().compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

Connection Connection::open(const QString& connectString) {
    return openSource(connectString, true);
}

Connection Connection::openWithoutWaits(const QString& connectString) {
    return openSource(connectString, false);
}

void Connection::waitForLocks() {
    if (db_) sqlite3_busy_handler(db_.get(), &busyWait, nullptr);
}

Connection Connection::openSource(const QString& connectString, bool waits) {
    const QString source = dataSource(connectString);
    const auto path = findInWorkingDir(source);
    if (!path) throw DbError(SQLITE_CANTOPEN, QStringLiteral("no such file"), source);
    Connection c = openPath(*path, SQLITE_OPEN_READWRITE, waits);
    // SQLite quietly falls back to reading when a file cannot be opened for writing; without this
    // check only the first write would tell.
    if (sqlite3_db_readonly(c.handle(), "main") == 1)
        throw DbError(SQLITE_READONLY, QStringLiteral("the file is read-only"), source);
    return c;
}

Connection Connection::create(const QString& path) {
    return openPath(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Connection Connection::openPath(const QString& path, int flags, bool waits) {
    // Without its memory statistics SQLite allocates without a lock of its own:
    // the list's threads read side by side instead of waiting on each other's
    // allocations. Set once, before the first connection; refused (and of no
    // harm) where SQLite was started before.
    static const int memoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)memoryStatistics;
    sqlite3* db = nullptr;
    // NOMUTEX leaves out the connection's own lock: two threads must not use one connection at the
    // same time.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually gives a handle even when opening fails. Owned before rc is looked at, it can
    // still supply the error message and is closed by the throw.
    Connection c(db, path);
    if (rc != SQLITE_OK) c.fail(rc);
    sqlite3_extended_result_codes(db, 1);
    // One time-out for all the waits of a user action, not one for each statement.
    if (waits) sqlite3_busy_handler(db, &busyWait, nullptr);
    // Every commit reaches the disk before it returns, whatever the build's default.
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    // SQLite keeps collations per connection, so each new one needs its own registration.
    registerJapanese(db);
    // Reading the schema tells a database from any other file.
    const int check =
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (check != SQLITE_OK) c.fail(check);
    return c;
}

void Connection::close() noexcept {
    // The kept statements go first, or they would hold the file open after the handle is given up.
    reused_.clear();
    db_.reset();
}

void Connection::fail(int code) const { throw dbError(db_.get(), code, file_); }

StatementHandle Connection::prepare(const QString& sql, const QVariantList& params) {
    if (!db_) throw DbError(SQLITE_MISUSE, QStringLiteral("connection is closed"), file_);
    sqlite3_stmt* raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // The null tail pointer means that only the first statement in the text is compiled; anything
    // after it is ignored.
    const int rc = sqlite3_prepare_v2(db_.get(), utf8.constData(), static_cast<int>(utf8.size()),
                                      &raw, nullptr);
    StatementHandle stmt(raw);
    if (rc != SQLITE_OK) fail(rc);
    bindParameters(stmt.get(), params, file_);
    return stmt;
}

// The key is the exact text. The reference stays good while other texts are added, but ends when
// the map is cleared, here or in close().
PreparedStatement& Connection::reused(const QString& sql) {
    if (const auto it = reused_.find(sql); it != reused_.end()) return *it->second;
    // Texts made with names in them are many: a bound keeps the memory small.
    constexpr std::size_t kMostKept = 64;
    // The 65th different text finds 64 kept, empties the map and becomes its only entry.
    if (reused_.size() >= kMostKept) reused_.clear();
    std::unique_ptr<PreparedStatement, DropStatement> statement(new PreparedStatement(*this, sql));
    return *reused_.emplace(sql, std::move(statement)).first->second;
}

// Each run resets the statement when it ends, failed or not, so that no lock
// outlives it.
void Connection::execute(const QString& sql, const QVariantList& params) {
    ResultSet run(reused(sql), params);
    // Rows are thrown away, but a statement that returns some has finished its work only once it
    // is stepped to the end.
    while (run.next()) {
    }
}

ResultSet Connection::query(const QString& sql, const QVariantList& params) {
    // Nothing runs before the first next(), so errors from running the statement come from there.
    return ResultSet(prepare(sql, params), file_);
}

QString Connection::scalar(const QString& sql, const QVariantList& params) {
    ResultSet r = query(sql, params);
    return r.next() ? r.text(0) : QString();
}

// IMMEDIATE takes the write lock at the start. A read lock raised later could fail with
// SQLITE_BUSY halfway through, without the busy handler being asked.
void Connection::begin() { execute(QStringLiteral("BEGIN IMMEDIATE")); }

// If this throws, Transaction has not set done_ yet, and its destructor rolls back whatever is
// still open.
void Connection::commit() { execute(QStringLiteral("COMMIT")); }

void Connection::rollback() noexcept {
    // After some errors, such as a full disk, SQLite may already have rolled back by itself, hence
    // the check. Called directly because execute() can throw.
    if (inTransaction()) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_.get()); }

// Only a difference between two values read on this same connection has a meaning; its own commits
// do not change the number.
std::int64_t Connection::dataVersion() {
    ResultSet r = query(QStringLiteral("PRAGMA data_version"));
    return r.next() ? r.int64(0) : 0;
}

ResultSet::ResultSet(PreparedStatement& statement, const QVariantList& params)
    : file_(statement.file_) {
    if (!statement.stmt_)
        throw DbError(SQLITE_MISUSE, QStringLiteral("statement is not prepared"), file_);
    sqlite3_stmt* stmt = statement.stmt_.get();
    // SQLite refuses new values for a statement in mid-run, so the reset comes before binding.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    bindParameters(stmt, params, file_);
    // owned_ stays empty, which tells close() to reset this statement and not finalize it.
    stmt_ = stmt;
}

ResultSet::ResultSet(ResultSet&& other) noexcept
    : owned_(std::move(other.owned_)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      file_(std::move(other.file_)),
      atEnd_(other.atEnd_) {}

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
    if (this != &other) {
        // Overwriting stmt_ without this would leave a prepared statement unreset, still holding
        // its lock.
        close();
        owned_ = std::move(other.owned_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        file_ = std::move(other.file_);
        atEnd_ = other.atEnd_;
    }
    return *this;
}

ResultSet::~ResultSet() { close(); }

void ResultSet::close() {
    // A prepared statement stays for its next run, reset.
    if (owned_)
        owned_.reset();
    else if (stmt_)
        sqlite3_reset(stmt_);
    stmt_ = nullptr;
}

bool ResultSet::next() {
    // A finished statement would start over when stepped again.
    if (!stmt_ || atEnd_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // Set for errors too, so a call after a failure returns false and does not run the statement
    // again.
    atEnd_ = true;
    if (rc == SQLITE_DONE) return false;
    throw dbError(sqlite3_db_handle(stmt_), rc, file_);
}

int ResultSet::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

QString ResultSet::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

// When two columns share a name, the first one wins.
int ResultSet::columnIndex(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool ResultSet::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

QString ResultSet::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p) return {};
    // Asked for after the text, so that the length is that of the UTF-8 form just made.
    const int n = sqlite3_column_bytes(stmt_, column);
    // QString::fromUtf8 drops a leading U+FEFF; a stored text keeps it.
    if (n >= 3 && std::memcmp(p, "\xef\xbb\xbf", 3) == 0)
        return QChar(0xfeff) + QString::fromUtf8(p + 3, n - 3);
    return QString::fromUtf8(p, n);
}

QString ResultSet::text(const QString& name) const {
    const int i = columnIndex(name);
    if (i < 0) throw DbError(SQLITE_RANGE, QStringLiteral("no column %1").arg(name), file_);
    return text(i);
}

// A Null reads as 0, as does text that does not start with a number; isNull() tells a Null from a
// real 0.
std::int64_t ResultSet::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

}  // namespace adr
