/*
 * Looks up and writes person rows through three statements that are compiled when a PersonBatch is
 * built and run again for each entry. A call binds its texts, steps its statement and then calls
 * done(), which readies the statement for the next call. SQLite errors met while preparing or
 * stepping turn into DbError. The connection must outlive the batch, since the statements hold a
 * reference to it. PersonCursor reads through an ordinary query instead.
 */
#include "store/person_batch.h"

#include <sqlite3.h>

#include "base/globals.h"
#include "store/schema.h"

namespace adr {

namespace {

// One prepared statement, reset after every use.
class Statement {
  public:
    // SQLite leaves stmt_ null when preparing fails, so the throw leaks nothing though the
    // destructor then does not run.
    Statement(Connection& db, const QString& sql) : db_(db) {
        const QByteArray utf8 = sql.toUtf8();
        const int rc =
            sqlite3_prepare_v3(db.handle(), utf8.constData(), static_cast<int>(utf8.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        if (rc != SQLITE_OK) fail(rc);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int at, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // utf8 dies on return, so SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_text64(stmt_, at, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void bind(int at, std::int64_t value) { sqlite3_bind_int64(stmt_, at, value); }

    // Steps once; true when a row came back. The statement is reset by done().
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Reset before throwing, so that the statement can run again after the error is caught;
        // SQLite keeps the error's code and message through the reset.
        done();
        fail(rc);
    }
    // Steps a write; false when the unique index refused it (only this
    // statement is undone then, not the transaction).
    bool stepUnique() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        // The plain code for a repeated name is SQLITE_CONSTRAINT, 19, shared with other
        // constraints; the extended one, 2067, singles out the unique index.
        const int extended = sqlite3_extended_errcode(db_.handle());
        done();
        if (extended == SQLITE_CONSTRAINT_UNIQUE) return false;
        fail(rc);
    }
    std::int64_t int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    void done() {
        sqlite3_reset(stmt_);
        // A reset keeps the bound values; clearing them stops one entry's texts from reaching the
        // next run.
        sqlite3_clear_bindings(stmt_);
    }

  private:
    [[noreturn]] void fail(int rc) const {
        sqlite3* h = db_.handle();
        throw DbError(h ? sqlite3_extended_errcode(h) : rc,
                      QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc)), db_.file());
    }

    Connection& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

QString table() { return ident(PERSON_TABLE); }

}  // namespace

struct PersonBatch::Statements {
    explicit Statements(Connection& db)
        : find(db, QStringLiteral("SELECT rowid FROM %1 WHERE 名前 = ? LIMIT 1 ;").arg(table())),
          insert(db,
                 QStringLiteral("INSERT INTO %1 (名前,電話,内容) VALUES ( ?,?,? );").arg(table())),
          overwrite(db, QStringLiteral("UPDATE %1 SET 名前 = ?,電話 = ?,内容 = ? WHERE rowid = ? ;")
                            .arg(table())) {}
    Statement find;
    Statement insert;
    Statement overwrite;
};

PersonBatch::PersonBatch(Connection& db) : db_(db) {
    // A large batch would otherwise spill pages out of the default 2 MiB cache,
    // and every spill inside a transaction syncs the journal to disk.
    db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(CACHE_KIB));
    s_ = std::make_unique<Statements>(db);
}

// Defined here because unique_ptr needs the complete Statements to delete it.
PersonBatch::~PersonBatch() = default;

std::int64_t PersonBatch::find(const QString& name) {
    s_->find.bind(1, name);
    // The id is read before done(), which ends the row. SQLite numbers rows from 1 by itself,
    // which leaves 0 free for "no entry".
    const std::int64_t id = s_->find.step() ? s_->find.int64(0) : 0;
    s_->find.done();
    return id;
}

std::int64_t PersonBatch::lastRowId() {
    const QString max = db_.scalar(QStringLiteral("SELECT max(rowid) FROM %1 ;").arg(table()));
    return max.toLongLong();
}

void PersonBatch::insert(const QString& name, const QString& phone, const QString& memo) {
    Statement& s = s_->insert;
    s.bind(1, name);
    s.bind(2, phone);
    s.bind(3, memo);
    s.step();
    s.done();
}

bool PersonBatch::insertNew(const QString& name, const QString& phone, const QString& memo) {
    Statement& s = s_->insert;
    s.bind(1, name);
    s.bind(2, phone);
    s.bind(3, memo);
    const bool inserted = s.stepUnique();
    s.done();
    return inserted;
}

// Going by row id lets the name itself change. A row id that is not in the table changes nothing
// and raises no error; a name equal to another entry's is refused with DbError.
void PersonBatch::overwrite(std::int64_t rowId, const QString& name, const QString& phone,
                            const QString& memo) {
    Statement& s = s_->overwrite;
    s.bind(1, name);
    s.bind(2, phone);
    s.bind(3, memo);
    s.bind(4, rowId);
    s.step();
    s.done();
}

PersonCursor::PersonCursor(Connection& db)
    : rows_(
          db.query(QStringLiteral("SELECT 名前,電話,内容 FROM %1 ORDER BY 名前 ;").arg(table()))) {}

bool PersonCursor::next(QString& name, QString& phone, QString& memo) {
    if (!rows_.next()) return false;
    name = rows_.text(0);
    phone = rows_.text(1);
    memo = rows_.text(2);
    return true;
}

}  // namespace adr
