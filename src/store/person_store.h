#pragma once

#include <QString>
#include <optional>

#include "store/connection.h"

namespace adr {

// Phone and memo of one person entry, as stored.
struct PersonEntry {
    QString phone;
    QString memo;
};

// Reads the entry whose name equals `name` in the name order (so "ｱ" finds "ア");
// nothing when there is none. Throws DbError.
std::optional<PersonEntry> readPerson(const QString& name);

// True when an entry has this name, in the name order; reads only. Throws DbError.
bool personExists(const QString& name);

// One store or delete: its own connection and one transaction, so the existence
// test and the write see the same table and nothing is half written. Undone
// unless commit() is called. Every call throws DbError.
class PersonWrite {
  public:
    PersonWrite();
    PersonWrite(const PersonWrite&) = delete;
    PersonWrite& operator=(const PersonWrite&) = delete;

    // True when an entry has this name, compared in the name order.
    bool exists(const QString& name);
    void insert(const QString& name, const QString& phone, const QString& memo);
    // Writes all three texts into the entry found by `name`, the name included.
    void overwrite(const QString& name, const QString& phone, const QString& memo);
    void remove(const QString& name);
    void commit();

  private:
    Connection db_;
    std::optional<Transaction> transaction_;
};

}  // namespace adr
