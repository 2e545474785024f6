#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "store/list/list_condition.h"

namespace adr {

class Connection;

struct RowidRange {
    std::int64_t first = 1;
    std::int64_t last = 0;  // inclusive; empty when last < first
    bool isEmpty() const { return last < first; }
};

// How many threads a scan of that many rows is worth: a thread pays for its
// own connection, so small tables are scanned on one.
int scanThreadsFor(std::int64_t rows);

// Rowids in `range` of the rows of `table` that satisfy `condition`, ascending.
// With one thread the scan runs on `own`; with more, the range is cut into
// chunks that worker threads scan on connections of their own (connections are
// never shared between threads). Where the file is one it understands, the
// table's pages are read directly under one read transaction. Throws DbError.
std::vector<std::int64_t> scanMatches(Connection& own, const QString& connectString,
                                      const QString& table, const ListCondition& condition,
                                      RowidRange range, int threads);

// The same through statements alone, never reading the file's pages itself: what
// the page reader falls back on when it does not understand a file.
std::vector<std::int64_t> scanStatements(Connection& own, const QString& connectString,
                                         const QString& table, const ListCondition& condition,
                                         RowidRange range, int threads);

// The entries of `list` (rowids in list order) that occur in `matches`
// (ascending rowids), in list order.
std::vector<std::int64_t> keepInListOrder(const std::vector<std::int64_t>& list,
                                          const std::vector<std::int64_t>& matches);

}  // namespace adr
