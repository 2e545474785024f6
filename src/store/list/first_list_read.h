#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/connection.h"

namespace adr {

// The list's first read: the table's count and its first rows in name order,
// read in one transaction on a connection of its own.
struct FirstListRead {
    Connection connection;
    std::int64_t dataVersion = 0;  // of the connection, inside that transaction
    std::int64_t count = 0;
    std::vector<std::int64_t> head;  // the first min(count, headRows) rowids
};

// Starts the first read on a thread of its own, so that it runs while the
// windows are built; replaces one begun before. Call once the file is known to
// be the one the list will show.
void beginFirstListRead(const QString& connectString, const QString& table, std::int64_t headRows);
// Waits for the read begun for the same connection string, table and head and
// hands it over; none when there was none or it failed (the caller reads itself).
std::optional<FirstListRead> takeFirstListRead(const QString& connectString, const QString& table,
                                               std::int64_t headRows);
// Drops a read nobody will take.
void dropFirstListRead();

}  // namespace adr
