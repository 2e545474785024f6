/*
 * Reads, tests and writes single person entries by name, matched under the collation of the name
 * column. Each free function opens a connection for one query, while a PersonWrite keeps one
 * connection and transaction from construction to commit(), after which it is spent.
 */
#include "store/person_store.h"

#include "base/globals.h"
#include "store/schema.h"

namespace adr {

namespace {

QString table() { return ident(PERSON_TABLE); }

// The grouping yields no row at all for an unknown name; only whether a row comes back counts.
bool existsOn(Connection& db, const QString& name) {
    ResultSet r = db.query(QStringLiteral("SELECT COUNT(*) AS CNT FROM %1 WHERE 名前 = ? "
                                          "GROUP BY 名前 ORDER BY 名前 ;")
                               .arg(table()),
                           {name});
    return r.next();
}

}  // namespace

std::optional<PersonEntry> readPerson(const QString& name) {
    Connection db = Connection::open(DB_CONNECT);
    ResultSet row = db.query(
        QStringLiteral("SELECT 名前,電話,内容 FROM %1 WHERE 名前 = ? ;").arg(table()), {name});
    if (!row.next()) return std::nullopt;
    return PersonEntry{row.text(1), row.text(2)};
}

// The transaction needs the open connection; declared after db_, it is also destroyed first, while
// the connection still exists.
PersonWrite::PersonWrite() : db_(Connection::open(DB_CONNECT)) { transaction_.emplace(db_); }

bool personExists(const QString& name) {
    Connection db = Connection::open(DB_CONNECT);
    return existsOn(db, name);
}

bool PersonWrite::exists(const QString& name) { return existsOn(db_, name); }

void PersonWrite::insert(const QString& name, const QString& phone, const QString& memo) {
    db_.execute(QStringLiteral("INSERT INTO %1 (名前,電話,内容) VALUES ( ?,?,? );").arg(table()),
                {name, phone, memo});
}

// The name is bound twice, as the new spelling and as the key. Overwriting with "ｱ" thus respells
// a stored "ア"; with no match nothing changes.
void PersonWrite::overwrite(const QString& name, const QString& phone, const QString& memo) {
    db_.execute(
        QStringLiteral("UPDATE %1 SET 名前 = ?,電話 = ?,内容 = ? WHERE 名前 = ? ;").arg(table()),
        {name, phone, memo, name});
}

void PersonWrite::remove(const QString& name) {
    db_.execute(QStringLiteral("DELETE FROM %1 WHERE 名前 = ?;").arg(table()), {name});
}

void PersonWrite::commit() {
    transaction_->commit();
    // The transaction object goes before the connection it refers to is closed.
    transaction_.reset();
    db_.close();
}

}  // namespace adr
