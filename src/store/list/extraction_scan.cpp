#include "store/list/extraction_scan.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/processors.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/list/table_pages.h"
#include "store/prepared_statement.h"
#include "store/schema.h"
#include "store/word_match.h"
#include "store/word_prefilter.h"

namespace adr {

namespace {

constexpr std::int64_t kRowsPerThread = 25000;
constexpr int kMaxThreads = 32;
constexpr int kChunksPerThread = 4;
constexpr size_t kLeavesPerChunk = 1024;

constexpr const char* kMatchType = "adr-word-match";

// One call per row with all three texts: the words are matched by the program,
// the statement only reads the rows. The texts are taken as SQLite holds them
// (as blobs: no terminating copy).
void matchRow(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* match = static_cast<WordMatch*>(sqlite3_value_pointer(argv[0], kMatchType));
    if (!match) {
        sqlite3_result_error(ctx, "no word match bound", -1);
        return;
    }
    // A file stored in UTF-16 holds other bytes: there the texts are converted.
    const bool utf8File = sqlite3_user_data(ctx) != nullptr;
    std::string_view columns[3];
    const int count = std::min(argc - 1, 3);
    for (int c = 0; c < count; ++c) {
        sqlite3_value* v = argv[c + 1];
        if (sqlite3_value_type(v) == SQLITE_NULL) continue;
        const auto* text = utf8File ? static_cast<const char*>(sqlite3_value_blob(v))
                                    : reinterpret_cast<const char*>(sqlite3_value_text(v));
        columns[c] =
            std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    }
    sqlite3_result_int(ctx, match->matchesRow(columns, count) ? 1 : 0);
}

QString chunkStatement(const QString& table) {
    return QStringLiteral(
               "SELECT rowid FROM %1 WHERE rowid BETWEEN ? AND ? AND "
               "adr_match_row(?, 名前, 電話, 内容) ORDER BY rowid ;")
        .arg(ident(table));
}

WordMatch matcherFor(const ListCondition& condition) {
    std::vector<std::string> words;
    words.reserve(static_cast<size_t>(condition.words.size()));
    for (const QString& w : condition.words) words.push_back(w.toStdString());
    return WordMatch(words, condition.anyWord);
}

bool isUtf8File(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    bool utf8 = false;
    if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        const auto* e = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        utf8 = e && std::string_view(e) == "UTF-8";
    }
    sqlite3_finalize(s);
    return utf8;
}

class Scan {
  public:
    Scan(Connection& c, const QString& sql) : file_(c.file()) {
        sqlite3* db = c.handle();
        if (!db) throw DbError(SQLITE_MISUSE, QStringLiteral("connection is closed"), file_);
        static char utf8Marker;
        int rc = sqlite3_create_function_v2(db, "adr_match_row", 4, SQLITE_UTF8,
                                            isUtf8File(db) ? &utf8Marker : nullptr, matchRow,
                                            nullptr, nullptr, nullptr);
        const QByteArray utf8 = sql.toUtf8();
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &stmt_,
                                    nullptr);
        if (rc != SQLITE_OK) fail(db);
    }
    ~Scan() { sqlite3_finalize(stmt_); }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    void run(WordMatch& match, RowidRange chunk, std::vector<std::int64_t>& out) {
        sqlite3_reset(stmt_);
        sqlite3_bind_int64(stmt_, 1, chunk.first);
        sqlite3_bind_int64(stmt_, 2, chunk.last);
        sqlite3_bind_pointer(stmt_, 3, &match, kMatchType, nullptr);
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW)
            out.push_back(sqlite3_column_int64(stmt_, 0));
        if (rc != SQLITE_DONE) {
            sqlite3* db = sqlite3_db_handle(stmt_);
            sqlite3_reset(stmt_);
            fail(db);
        }
        // No read lock outlives the chunk.
        sqlite3_reset(stmt_);
    }

  private:
    [[noreturn]] void fail(sqlite3* db) const {
        throw DbError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), file_);
    }

    sqlite3_stmt* stmt_ = nullptr;
    QString file_;
};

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

// The rows of leaves [from, to) in `range` that match: false when a page or a
// record is not understood. Every row in range is decoded, as the statement
// would, so a damaged record is never passed over unseen.
bool scanLeaves(const HeldTable& held, size_t from, size_t to, RowidRange range, WordMatch& match,
                WordPrefilter::Scanner* prefilter, std::vector<std::int64_t>& out) {
    LeafReader reader(held.pages(), held.layout());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    std::vector<int> order;
    std::vector<bool> keep;
    std::vector<bool> candidate;
    PageRow row;
    const FileLayout& layout = held.layout();
    for (size_t leaf = from; leaf < to; ++leaf) {
        // The search streams through the page first, so the cells are in the
        // cache when they are parsed.
        bool searched = false;
        if (prefilter) {
            const std::uint64_t offset =
                static_cast<std::uint64_t>(held.leaves()[leaf].page - 1) * layout.pageSize;
            const unsigned char* all = held.pages().bytes();
            if (all && offset + layout.pageSize <= held.pages().size())
                searched = prefilter->scan(all + offset, layout.usable);
        }
        if (!reader.load(held.leaves()[leaf])) return false;
        const int n = reader.cells();
        if (n == 0 || reader.rowid(n - 1) < range.first || reader.rowid(0) > range.last) continue;
        candidate.assign(static_cast<size_t>(n), true);
        if (prefilter && (searched || prefilter->scan(reader.page(), layout.usable))) {
            // The hits are placed by the cells' order in the page.
            order.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return reader.cellStart(a) < reader.cellStart(b); });
            spans.clear();
            for (const int i : order) spans.emplace_back(reader.cellStart(i), reader.cellEnd(i));
            prefilter->mark(spans, keep);
            for (size_t k = 0; k < order.size(); ++k)
                candidate[static_cast<size_t>(order[k])] = keep[k] || reader.overflows(order[k]);
        }
        for (int i = 0; i < n; ++i) {
            const std::int64_t rowid = reader.rowid(i);
            if (rowid < range.first || rowid > range.last) continue;
            if (!reader.row(i, row)) return false;
            // A number's text was not there for the first pass to see.
            if ((candidate[static_cast<size_t>(i)] || row.fromNumbers) &&
                match.matchesRow(row.columns, 3))
                out.push_back(rowid);
        }
    }
    return true;
}

void releaseLeaves(const HeldTable& held, size_t from, size_t to) {
    if (from >= to) return;
    std::uint32_t low = held.leaves()[from].page, high = low;
    for (size_t i = from; i < to; ++i) {
        low = std::min(low, held.leaves()[i].page);
        high = std::max(high, held.leaves()[i].page);
    }
    // Leaves lie mostly in order in the file; a stray one far off only widens
    // the range, which is always safe to drop.
    const std::uint64_t size = held.layout().pageSize;
    held.pages().release((low - 1) * size, (high - low + 1) * size);
}

// The scan over the table's pages, without the statement engine; empty when
// the file is not one the page reader understands.
std::optional<std::vector<std::int64_t>> scanPages(Connection& own, const QString& connectString,
                                                   const QString& table,
                                                   const ListCondition& condition, RowidRange range,
                                                   int threads) {
    // Changes of our own not yet committed are seen only through our connection.
    if (own.inTransaction()) return std::nullopt;
    std::unique_ptr<HeldTable> held;
    try {
        held = HeldTable::open(connectString, table);
    } catch (const DbError& e) {
        // Waiting again on the statement path would only double the wait.
        if ((e.code() & 0xFF) == SQLITE_BUSY || (e.code() & 0xFF) == SQLITE_LOCKED) throw;
        return std::nullopt;
    }
    if (!held) return std::nullopt;
    std::vector<std::string> words;
    for (const QString& w : condition.words) words.push_back(w.toStdString());
    const std::unique_ptr<WordPrefilter> prefilter = WordPrefilter::make(words, condition.anyWord);
    const WordMatch prototype(words, condition.anyWord);

    const size_t leaves = held->leaves().size();
    if (!held->sharedReads()) threads = 1;
    // Chunks of a few MB: the mapping behind each is let go once it is read.
    const size_t pieces =
        std::min(leaves, std::max(static_cast<size_t>(std::max(1, threads * kChunksPerThread)),
                                  leaves / kLeavesPerChunk));
    std::vector<std::vector<std::int64_t>> found(std::max<size_t>(pieces, 1));
    std::atomic<size_t> next{0};
    std::atomic<bool> refused{false};
    const auto work = [&] {
        // Whatever goes wrong here, the statements then say it properly.
        try {
            WordMatch match(prototype);
            std::optional<WordPrefilter::Scanner> scanner;
            if (prefilter) scanner.emplace(*prefilter);
            for (size_t k; !refused && (k = next++) < pieces;) {
                const size_t from = leaves * k / pieces, to = leaves * (k + 1) / pieces;
                if (!scanLeaves(*held, from, to, range, match, scanner ? &*scanner : nullptr,
                                found[k]))
                    refused = true;
                releaseLeaves(*held, from, to);
            }
        } catch (...) {
            refused = true;
        }
    };
    const int count = std::min(threads, static_cast<int>(pieces));
    if (count <= 1) {
        work();
    } else {
        std::vector<std::thread> workers;
        workers.reserve(static_cast<size_t>(count));
        for (int t = 0; t < count; ++t) workers.emplace_back(work);
        for (std::thread& w : workers) w.join();
    }
    if (refused) return std::nullopt;
    std::vector<std::int64_t> matches;
    size_t total = 0;
    for (const auto& f : found) total += f.size();
    matches.reserve(total);
    for (const auto& f : found) matches.insert(matches.end(), f.begin(), f.end());
    return matches;
}

}  // namespace

int scanThreadsFor(std::int64_t rows) {
    const auto wanted =
        static_cast<int>(std::clamp<std::int64_t>(rows / kRowsPerThread, 1, kMaxThreads));
    // The processors this process may run on, not the machine's.
    return std::min(wanted, usableProcessors());
}

std::vector<std::int64_t> scanMatches(Connection& own, const QString& connectString,
                                      const QString& table, const ListCondition& condition,
                                      RowidRange range, int threads) {
    std::vector<std::int64_t> matches;
    if (range.isEmpty() || condition.words.isEmpty()) return matches;
    if (std::optional<std::vector<std::int64_t>> byPages =
            scanPages(own, connectString, table, condition, range, threads))
        return std::move(*byPages);
    return scanStatements(own, connectString, table, condition, range, threads);
}

std::vector<std::int64_t> scanStatements(Connection& own, const QString& connectString,
                                         const QString& table, const ListCondition& condition,
                                         RowidRange range, int threads) {
    std::vector<std::int64_t> matches;
    if (range.isEmpty() || condition.words.isEmpty()) return matches;
    const QString sql = chunkStatement(table);
    const WordMatch prototype = matcherFor(condition);
    if (threads <= 1) {
        Scan scan(own, sql);
        WordMatch match(prototype);
        scan.run(match, range, matches);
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
            // Pages read through a mapping of the file: no read call and no copy per page.
            c.execute(QStringLiteral("PRAGMA mmap_size = 2147418112"));
            Scan scan(c, sql);
            WordMatch match(prototype);
            for (size_t k; !failed && (k = nextChunk++) < chunks.size();)
                scan.run(match, chunks[k], found[k]);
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
