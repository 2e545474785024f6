#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "store/connection.h"

namespace adr {

// Many writes of person entries on one connection, each statement prepared
// once. The caller owns the transaction. Every call throws DbError.
class PersonBatch {
  public:
    explicit PersonBatch(Connection& db);
    ~PersonBatch();
    PersonBatch(const PersonBatch&) = delete;
    PersonBatch& operator=(const PersonBatch&) = delete;

    // The row id of the entry whose name equals `name` in the name order, or 0.
    std::int64_t find(const QString& name);
    // The largest row id; rows inserted afterwards get larger ones.
    std::int64_t lastRowId();
    void insert(const QString& name, const QString& phone, const QString& memo);
    // Inserts unless an entry has that name in the name order; false then, and
    // nothing is written. One look-up of the index instead of two.
    bool insertNew(const QString& name, const QString& phone, const QString& memo);
    // Writes all three texts into the row `rowId`, the name's spelling included.
    void overwrite(std::int64_t rowId, const QString& name, const QString& phone,
                   const QString& memo);

    // Pages the batch's connection keeps in memory, in KiB.
    static constexpr int CACHE_KIB = 32 * 1024;

  private:
    struct Statements;
    Connection& db_;
    std::unique_ptr<Statements> s_;
};

// Every person entry in the name order, read one at a time.
class PersonCursor {
  public:
    explicit PersonCursor(Connection& db);
    // False when there is no further entry. Throws DbError.
    bool next(QString& name, QString& phone, QString& memo);

  private:
    ResultSet rows_;
};

}  // namespace adr
