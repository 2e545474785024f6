#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "store/db_error.h"

namespace adr {

// Reads the rowids of a table in name order on a connection and a thread of its
// own, so the first page can be painted while the rest of the list is read.
class NameOrderReader {
  public:
    NameOrderReader(QString connectString, QString table);
    ~NameOrderReader();  // stops the reading and waits for the thread
    NameOrderReader(const NameOrderReader&) = delete;
    NameOrderReader& operator=(const NameOrderReader&) = delete;

    // Waits for the end of the reading and hands over the rowids. Throws the
    // DbError the reading met.
    std::vector<std::int64_t> take();

  private:
    void read();

    QString connectString_;
    QString table_;
    std::atomic<bool> stop_{false};
    std::vector<std::int64_t> rows_;
    std::optional<DbError> error_;
    std::thread thread_;
};

}  // namespace adr
