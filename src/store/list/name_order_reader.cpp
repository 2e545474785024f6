#include "store/list/name_order_reader.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include "store/connection.h"
#include "store/schema.h"

namespace adr {

namespace {

// Below the screen's thread: on two cores the rest of the list would otherwise
// take the core the first paint draws its cells on. The thread ends with the
// reading, so nothing stays lowered.
constexpr int kReaderNice = 10;

}  // namespace

NameOrderReader::NameOrderReader(QString connectString, QString table)
    : connectString_(std::move(connectString)),
      table_(std::move(table)),
      thread_([this] { read(); }) {}

NameOrderReader::~NameOrderReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void NameOrderReader::read() {
    // Only this thread; a refusal leaves it as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kReaderNice);
    try {
        Connection c = Connection::open(connectString_);
        // The unique index on 名前 covers this: an index scan, no sorting.
        ResultSet r =
            c.query(QStringLiteral("SELECT rowid FROM %1 ORDER BY 名前 ;").arg(ident(table_)));
        while (!stop_.load(std::memory_order_relaxed) && r.next()) rows_.push_back(r.int64(0));
        rows_.shrink_to_fit();
    } catch (const DbError& e) {
        error_ = e;
    } catch (const std::exception& e) {
        error_ = DbError(SQLITE_ERROR, QString::fromUtf8(e.what()));
    }
}

std::vector<std::int64_t> NameOrderReader::take() {
    if (thread_.joinable()) thread_.join();
    if (error_) throw *error_;
    return std::move(rows_);
}

}  // namespace adr
