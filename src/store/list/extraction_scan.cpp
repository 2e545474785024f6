#include "store/list/extraction_scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "store/connection.h"
#include "store/prepared_statement.h"
#include "store/schema.h"

namespace adr {

namespace {

constexpr std::int64_t kRowsPerThread = 25000;
constexpr int kMaxThreads = 8;
constexpr int kChunksPerThread = 4;

QString chunkStatement(const QString& table, const ListCondition& condition) {
    return QStringLiteral(
               "SELECT rowid FROM %1 WHERE rowid BETWEEN ? AND ? AND (%2) ORDER BY rowid ;")
        .arg(ident(table), condition.sql);
}

void scanChunk(PreparedStatement& statement, const ListCondition& condition, RowidRange chunk,
               std::vector<std::int64_t>& out) {
    QVariantList params{QVariant::fromValue<qlonglong>(chunk.first),
                        QVariant::fromValue<qlonglong>(chunk.last)};
    params += condition.params;
    PreparedStatement::Run run(statement, params);
    while (run.next()) out.push_back(run.int64(0));
}

std::vector<RowidRange> cut(RowidRange range, int pieces) {
    // Unsigned arithmetic: the span of rowids may exceed the signed range.
    const auto first = static_cast<std::uint64_t>(range.first);
    const std::uint64_t width = static_cast<std::uint64_t>(range.last) - first;
    const auto n = static_cast<std::uint64_t>(std::max(1, pieces));
    const std::uint64_t step = width / n + 1;
    std::vector<RowidRange> chunks;
    for (std::uint64_t from = 0;; from += step) {
        const std::uint64_t to = width - from < step ? width : from + step - 1;
        chunks.push_back(
            {static_cast<std::int64_t>(first + from), static_cast<std::int64_t>(first + to)});
        if (to == width) break;
    }
    return chunks;
}

}  // namespace

int scanThreadsFor(std::int64_t rows) {
    const auto hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto wanted =
        static_cast<int>(std::clamp<std::int64_t>(rows / kRowsPerThread, 1, kMaxThreads));
    return std::min(wanted, hardware);
}

std::vector<std::int64_t> scanMatches(Connection& own, const QString& connectString,
                                      const QString& table, const ListCondition& condition,
                                      RowidRange range, int threads) {
    std::vector<std::int64_t> matches;
    if (range.isEmpty()) return matches;
    const QString sql = chunkStatement(table, condition);
    if (threads <= 1) {
        PreparedStatement statement(own, sql);
        scanChunk(statement, condition, range, matches);
        return matches;
    }

    const std::vector<RowidRange> chunks = cut(range, threads * kChunksPerThread);
    std::vector<std::vector<std::int64_t>> found(chunks.size());
    std::atomic<size_t> nextChunk{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    const auto work = [&] {
        try {
            Connection c = Connection::open(connectString);
            // A scan reads each page once: a page cache would only hold memory.
            c.execute(QStringLiteral("PRAGMA cache_size = -256"));
            PreparedStatement statement(c, sql);
            for (size_t k; !failed && (k = nextChunk++) < chunks.size();)
                scanChunk(statement, condition, chunks[k], found[k]);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(errorLock);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> workers;
    const int count = std::min(threads, static_cast<int>(chunks.size()));
    workers.reserve(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) workers.emplace_back(work);
    for (std::thread& w : workers) w.join();
    if (error) std::rethrow_exception(error);

    size_t total = 0;
    for (const auto& f : found) total += f.size();
    matches.reserve(total);
    // Chunks follow each other in rowid order, so the joined result is ascending.
    for (const auto& f : found) matches.insert(matches.end(), f.begin(), f.end());
    return matches;
}

std::vector<std::int64_t> keepInListOrder(const std::vector<std::int64_t>& list,
                                          const std::vector<std::int64_t>& matches) {
    std::vector<std::int64_t> kept;
    if (matches.empty()) return kept;
    kept.reserve(matches.size());
    const std::int64_t low = matches.front(), high = matches.back();
    const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    // A bitmap over the matched rowids makes this one pass over the list; rowids
    // spread far apart would make it too large, then a binary search stands in.
    if (span / 64 <= static_cast<std::uint64_t>(list.size()) + (1u << 20)) {
        std::vector<std::uint64_t> bits(static_cast<size_t>(span / 64 + 1), 0);
        for (const std::int64_t r : matches) {
            const auto off = static_cast<std::uint64_t>(r) - static_cast<std::uint64_t>(low);
            bits[off / 64] |= std::uint64_t{1} << (off % 64);
        }
        for (const std::int64_t r : list) {
            if (r < low || r > high) continue;
            const auto off = static_cast<std::uint64_t>(r) - static_cast<std::uint64_t>(low);
            if (bits[off / 64] >> (off % 64) & 1u) kept.push_back(r);
        }
    } else {
        for (const std::int64_t r : list)
            if (std::binary_search(matches.begin(), matches.end(), r)) kept.push_back(r);
    }
    return kept;
}

}  // namespace adr
