#pragma once

#include <QString>

namespace adr {

// One person entry as it travels through a vCard or CSV file.
struct Person {
    QString name;
    QString phone;
    QString memo;

    bool operator==(const Person&) const = default;
};

// What one read file gives, entry by entry. Throws ExchangeError on what it
// cannot read.
class PersonReader {
  public:
    virtual ~PersonReader() = default;
    // The next entry; false at the end of the file.
    virtual bool next(Person& out) = 0;
    // The line on which the entry last returned begins (from 1).
    virtual qint64 entryLine() const = 0;
    // The UID of the card last returned, where the format has one.
    virtual QString entryUid() const { return {}; }
};

}  // namespace adr
