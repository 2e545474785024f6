// The extraction at one size: words of known hit rates (about 0.1 %, 1 % and
// 10 % of the rows; kanji, kana and Latin), and 30, 100 and 200 words joined
// by |, each beside its floors: the same scan as a plain SQLite statement
// (instr over the three columns) on the same number of threads, and memchr
// over the whole file on those threads.
//
//   extraction_bench --rows N [--runs R] [--data DIR] [--many]
//
// One size per process, so nothing is warm from an earlier one. The thread
// count follows the processors the process may run on: pin it with taskset.
// --many adds the 30/100/200-word extractions.

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "base/globals.h"
#include "bench_people.h"
#include "store/list/extraction_scan.h"
#include "store/list/list_condition.h"
#include "store/list/person_list.h"

namespace {

adr::ListCondition conditionOf(const QStringList& words, bool any) {
    QStringList terms{QString()};
    terms += words;
    return adr::extractionCondition(words.join(any ? QLatin1Char('|') : QLatin1Char('\'')), terms,
                                    any ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
}

std::vector<adr::RowidRange> cut(adr::RowidRange range, int pieces) {
    std::vector<adr::RowidRange> out;
    const std::int64_t width = range.last - range.first + 1;
    const std::int64_t step = width / pieces + 1;
    for (std::int64_t from = range.first; from <= range.last; from += step)
        out.push_back({from, std::min(range.last, from + step - 1)});
    return out;
}

// The same scan on plain SQLite: SQLite's own byte search, no folding.
// With `function` JA_CONTAINS instead of instr: the statement the extraction ran before.
double sqliteFloor(const QString& file, const QStringList& words, bool any, adr::RowidRange range,
                   int threads, long& hits, const QString& function = QStringLiteral("instr")) {
    QStringList groups;
    for (qsizetype i = 0; i < words.size(); ++i)
        groups << QStringLiteral("( %1(名前, ?) OR %1(電話, ?) OR %1(内容, ?) )").arg(function);
    const QByteArray sql =
        QStringLiteral("SELECT rowid FROM \"個人2\" WHERE rowid BETWEEN ? AND ? AND (%1) ;")
            .arg(groups.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND ")))
            .toUtf8();
    std::vector<QByteArray> utf8;
    for (const QString& w : words) utf8.push_back(w.toUtf8());
    const std::vector<adr::RowidRange> chunks = cut(range, threads * 4);
    std::atomic<size_t> next{0};
    std::atomic<long> found{0};
    const auto t = Clock::now();
    const auto work = [&] {
        sqlite3* db = nullptr;
        check(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              db, "open");
        sqlite3_exec(db, "PRAGMA cache_size = -256; PRAGMA mmap_size = 2147418112", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        adr::registerJapanese(db);
        check(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), db, "prepare");
        long mine = 0;
        for (size_t k; (k = next++) < chunks.size();) {
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, chunks[k].first);
            sqlite3_bind_int64(s, 2, chunks[k].last);
            for (size_t i = 0; i < utf8.size(); ++i)
                for (int c = 0; c < 3; ++c)
                    sqlite3_bind_text(s, static_cast<int>(3 + 3 * i) + c, utf8[i].constData(),
                                      static_cast<int>(utf8[i].size()), SQLITE_STATIC);
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) ++mine;
            check(rc, db, "step");
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        found += mine;
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& th : pool) th.join();
    hits = found;
    return msSince(t);
}

// memchr over the file's bytes, already in memory, on `threads` threads.
class FileBytes {
  public:
    explicit FileBytes(const QString& file) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        size_ = static_cast<size_t>(lseek(fd, 0, SEEK_END));
        data_ = static_cast<const char*>(
            mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0));
        ::close(fd);
    }
    ~FileBytes() { munmap(const_cast<char*>(data_), size_); }

    double memchrAll(int threads) const {
        std::atomic<long> seen{0};
        const auto t = Clock::now();
        std::vector<std::thread> pool;
        const size_t slice = size_ / static_cast<size_t>(threads) + 1;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&, i] {
                const char* p = data_ + std::min(size_, slice * static_cast<size_t>(i));
                const char* end = data_ + std::min(size_, slice * static_cast<size_t>(i + 1));
                long n = 0;
                // A byte that well-formed text never holds: the search runs to the end.
                while (p < end && (p = static_cast<const char*>(
                                       std::memchr(p, 0xFF, static_cast<size_t>(end - p))))) {
                    ++n;
                    ++p;
                }
                seen += n;
            });
        for (std::thread& th : pool) th.join();
        return msSince(t);
    }

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
};

void dropFromCache(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// CPU time of the whole process so far (all threads), in ms.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Probe {
    const char* level;
    const char* kind;
    QString word;
};

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

void printHeader() {
    std::printf("%-34s %8s %9s %9s %9s %9s %7s %9s %7s %9s %9s\n", "extraction", "hits", "median",
                "p95", "before", "sqlite", "p95/sq", "memchr", "p95/mc", "cpu", "target");
}

void printLine(const std::string& what, long rows, long hits, const Stats& s, double old,
               double sqlite, double mem, double cpu, double target) {
    char rate[32], tgt[32] = "";
    std::snprintf(rate, sizeof rate, "%.2f%%",
                  100.0 * static_cast<double>(hits) / static_cast<double>(rows));
    if (target > 0)
        std::snprintf(tgt, sizeof tgt, "%s%.0f", s.p95 <= target ? "ok <=" : "MISS >", target);
    std::printf("%-34s %8s %7.1fms %7.1fms %7.0fms %7.1fms %7.1f %7.1fms %7.1f %7.0fms %9s\n",
                what.c_str(), rate, s.median, s.p95, old, sqlite, s.p95 / sqlite, mem, s.p95 / mem,
                cpu, tgt);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long rows = 0;
    int runs = 11;
    bool many = false;
    bool floors = true;
    QString only;
    QString dataDir =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("list-bench-data"));
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toLong();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--data") && i + 1 < args.size())
            dataDir = QDir(args[++i]).absolutePath();
        else if (args[i] == QLatin1String("--many"))
            many = true;
        else if (args[i] == QLatin1String("--no-floor"))  // for profiling the scan alone
            floors = false;
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())  // words joined by |
            only = args[++i];
        else
            rows = -1;
    }
    if (rows <= 0) {
        std::fprintf(stderr, "usage: %s --rows N [--runs R] [--data DIR] [--many]\n", argv[0]);
        return 2;
    }
    QDir().mkpath(dataDir);
    adr::initGlobals();
    const QString dir = QDir(dataDir).filePath(QString::number(rows));
    ensureDatabase(dir, rows);
    QDir::setCurrent(dir);

    const int threads = adr::scanThreadsFor(rows);
    std::printf("extraction at %ld entries: %d threads (%d usable processors of %u)\n", rows,
                threads, usableProcessors(), std::thread::hardware_concurrency());
    auto bytes = std::make_unique<FileBytes>(adr::DB_FILE);
    std::vector<double> mc;
    for (int r = 0; r < runs; ++r) mc.push_back(bytes->memchrAll(threads));
    const double memFloor = stats(mc).median;

    adr::PersonList list(adr::DB_CONNECT, adr::PERSON_TABLE);
    list.refresh({});
    const adr::RowidRange range{1, list.storedCount()};

    const auto measure = [&](const std::string& what, const QStringList& words, bool any, int times,
                             double target, bool before = true) {
        const adr::ListCondition c = conditionOf(words, any);
        std::vector<double> t, sq, cpu;
        long hits = 0, sqliteHits = 0;
        for (int r = 0; r < times; ++r) {
            list.refresh({});  // the next extraction scans again
            const double cpu0 = cpuMs();
            const auto start = Clock::now();
            list.refresh(c);
            t.push_back(msSince(start));
            cpu.push_back(cpuMs() - cpu0);
            hits = list.size();
            if (floors)
                sq.push_back(sqliteFloor(adr::DB_FILE, words, any, range, threads, sqliteHits));
        }
        double old = 0;
        if (floors && before) {
            long oldHits = 0;
            old = sqliteFloor(adr::DB_FILE, words, any, range, threads, oldHits,
                              QStringLiteral("JA_CONTAINS"));
            if (oldHits != hits) std::printf("  MISMATCH: the statement finds %ld rows\n", oldHits);
        }
        printLine(what, rows, hits, stats(t), old, floors ? stats(sq).median : 0, memFloor,
                  stats(cpu).median, target);
        if (floors && sqliteHits != hits)
            std::printf("  (instr finds %ld rows: it does not fold)\n", sqliteHits);
    };

    const std::vector<Probe> probes = {
        {"0.1%", "kanji", QStringLiteral("藤太")}, {"0.1%", "kana", QStringLiteral("ヌネ")},
        {"0.1%", "latin", QStringLiteral("kq")},   {"1%", "kanji", QStringLiteral("花子")},
        {"1%", "kana", QStringLiteral("・ヌ")},    {"1%", "latin", QStringLiteral("smith")},
        {"10%", "kanji", QStringLiteral("港区")},  {"10%", "kana", QStringLiteral("みなとみらい")},
        {"10%", "latin", QStringLiteral("son")},
    };
    // One word: 300 ms on two cores, 100 ms on every core of the machine.
    const double oneWordTarget = usableProcessors() > 2 ? 100 : 300;
    printHeader();
    if (!only.isEmpty()) {
        measure(only.toStdString(), only.split(QLatin1Char('|')), true, runs, 300);
        return 0;
    }
    for (const Probe& p : probes)
        measure(std::string(p.level) + " " + p.kind + " " + p.word.toStdString(), {p.word}, false,
                runs, oneWordTarget);
    const QStringList three[] = {
        {QStringLiteral("藤太"), QStringLiteral("ﾇﾈ"), QStringLiteral("SMITH")},
        {QStringLiteral("花子"), QStringLiteral("みなとみらい"), QStringLiteral("kq")},
    };
    for (const QStringList& w : three)
        measure("3 words " + w.join(QLatin1Char('|')).toStdString(), w, true, runs, 300);

    if (many) {
        // Names of random entries: each finds about one row, in every script.
        std::mt19937_64 rng(5);
        for (const int n : {30, 100, 200}) {
            QStringList words;
            for (int i = 0; i < n; ++i)
                words << person(rng() % static_cast<std::uint64_t>(rows)).name.left(6);
            measure(std::to_string(n) + " words joined by |", words, true, std::min(runs, 5),
                    n == 200 ? 1000 : -1, rows <= 100000 && n <= 30);
        }
    }

    // The data file not in the page cache: one extraction after dropping its pages.
    bytes.reset();
    list.refresh({});
    dropFromCache(adr::DB_FILE);
    const auto start = Clock::now();
    list.refresh(conditionOf({QStringLiteral("港区")}, false));
    std::printf("file not cached: one word 港区 %.1f ms\n", msSince(start));
    return 0;
}
