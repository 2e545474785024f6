#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>
#include <vector>

#include "exchange/person.h"
#include "fixtures.h"
#include "store/connection.h"

namespace adr {

inline void PrintTo(const Person& p, std::ostream* os) {
    *os << "{" << p.name.toStdString() << " | " << p.phone.toStdString() << " | "
        << p.memo.toStdString() << "}";
}

}  // namespace adr

namespace adr::test {

// A data file with an empty person table in a fresh working directory.
class ExchangeTest : public ProgramTest {
  protected:
    void SetUp() override;

    Connection open() const;
    // Every stored entry in the name order.
    std::vector<Person> stored() const;
    void put(const Person& p);
    // Writes `bytes` to a file of the working directory; returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;
};

// A file of tests/data/exchange.
QString exchangeData(const QString& name);
// Entries with every awkward text: each kind of line break, separators,
// formula starts, quotes, control characters, emoji, long memos.
const std::vector<Person>& awkwardEntries();
// Every entry a reader gives, read to the end.
std::vector<Person> readAll(PersonReader& reader);

}  // namespace adr::test
