#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "store/collation_icu.h"
#include "store/db_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace adr {

class PreparedStatement;

struct CloseConnection {
    void operator()(sqlite3* db) const noexcept;
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* stmt) const noexcept;
};
using ConnectionHandle = std::unique_ptr<sqlite3, CloseConnection>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;
struct DropStatement {
    void operator()(PreparedStatement* statement) const noexcept;
};

// A forward-only, read-only result: of a one-off query, or of one run of a
// prepared statement. Lives no longer than its connection.
class ResultSet {
  public:
    ResultSet() = default;
    // One run of `statement`: binds `params` now; the statement is reset when the
    // result closes, so no read lock outlives it. Throws DbError, also when the
    // number of values is not the statement's.
    ResultSet(PreparedStatement& statement, const QVariantList& params);
    ResultSet(ResultSet&& other) noexcept;
    ResultSet& operator=(ResultSet&& other) noexcept;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;
    ~ResultSet();

    // Moves to the next row; false when there is none, and from then on.
    bool next();
    int columnCount() const;
    QString columnName(int column) const;
    int columnIndex(const QString& name) const;  // -1 when absent
    bool isNull(int column) const;
    QString text(int column) const;  // a Null reads as the empty text
    QString text(const QString& name) const;
    std::int64_t int64(int column) const;
    void close();

  private:
    friend class Connection;
    ResultSet(StatementHandle stmt, QString file)
        : owned_(std::move(stmt)), stmt_(owned_.get()), file_(std::move(file)) {}
    StatementHandle owned_;         // a one-off query's statement
    sqlite3_stmt* stmt_ = nullptr;  // the one stepped: owned_, or a prepared statement's
    QString file_;
    bool atEnd_ = false;
};

// One connection to a database file named by a connection string; only its
// `Data Source` is used, found in the working directory without regard to case.
// Every value reaches a statement as a bound parameter.
class Connection {
  public:
    // Opens an existing file; never creates one. Throws DbError.
    static Connection open(const QString& connectString);
    // The same for a thread that must never wait for a lock (the waits report to
    // the screen): a locked file fails at once with SQLITE_BUSY.
    static Connection openWithoutWaits(const QString& connectString);
    // From now on waits for locks like a connection from open().
    void waitForLocks();
    // Opens or creates the file at `path` (the creating step only).
    static Connection create(const QString& path);

    Connection() = default;
    Connection(Connection&& other) noexcept = default;
    Connection& operator=(Connection&& other) noexcept = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() = default;

    void execute(const QString& sql, const QVariantList& params = {});
    ResultSet query(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or the empty text when no row came back.
    QString scalar(const QString& sql, const QVariantList& params = {});

    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const;

    // Changes by other connections since this one last looked.
    std::int64_t dataVersion();

    bool isOpen() const { return db_ != nullptr; }
    const QString& file() const { return file_; }
    sqlite3* handle() const { return db_.get(); }
    void close() noexcept;

    // The longest one user action waits for a file another program holds.
    static constexpr int TIMEOUT_MS = 10000;

  private:
    Connection(sqlite3* db, QString file) : db_(db), file_(std::move(file)) {}
    static Connection openSource(const QString& connectString, bool waits);
    static Connection openPath(const QString& path, int flags, bool waits = true);
    StatementHandle prepare(const QString& sql, const QVariantList& params);
    PreparedStatement& reused(const QString& sql);
    [[noreturn]] void fail(int code) const;

    ConnectionHandle db_;
    QString file_;
    // execute()'s statements, kept reset for their next run: a sync or an import
    // runs the same few thousands of times. After db_, so they go first.
    std::unordered_map<QString, std::unique_ptr<PreparedStatement, DropStatement>> reused_;
};

// Undoes everything since its start unless commit() was called.
class Transaction {
  public:
    explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
    ~Transaction() {
        if (!done_) c_.rollback();
    }
    void commit() {
        c_.commit();
        done_ = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

  private:
    Connection& c_;
    bool done_ = false;
};

// Binds `params` to the statement's parameters 1..n: a default QVariant as Null,
// integers and booleans as integers, doubles as reals, all else as text. Throws
// DbError (SQLITE_RANGE) when their number differs from the statement's.
void bindParameters(sqlite3_stmt* stmt, const QVariantList& params, const QString& file);

// The `Data Source` of a connection string.
QString dataSource(const QString& connectString);

}  // namespace adr
