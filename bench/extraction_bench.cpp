// The extraction at one size: words of known hit rates (about 0.1 %, 2 % and
// 10 % of the rows; kanji, kana and Latin) and ORs of three, each beside
// SQLite's own LIKE over the same three columns on one thread and grep -c -F
// over the file, measured in interleaved rounds; with --many, 30, 100 and 200
// words joined by | beside the plain statement (instr) on as many threads.
// Every count is checked against the statement scan with the same matcher.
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
#include <QProcess>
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

// The condition gets the words in two forms: joined into one text, with | for OR and ' for AND,
// and as a list with an empty element in front, so that the first word sits at index 1.
adr::ListCondition conditionOf(const QStringList& words, bool any) {
    QStringList terms{QString()};
    terms += words;
    return adr::extractionCondition(words.join(any ? QLatin1Char('|') : QLatin1Char('\'')), terms,
                                    any ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
}

// Splits the range into consecutive pieces that do not overlap, at most `pieces` of them, because
// the step is rounded up. Rows 1 to 100 in 8 pieces give a step of 13: 1-13, 14-26 and so on, the
// last one clipped to 92-100. An empty range gives no pieces; `pieces` must be positive.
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
    // Each word gets three placeholders, one per column, after the two that hold the rowid range.
    QStringList groups;
    for (qsizetype i = 0; i < words.size(); ++i)
        groups << QStringLiteral("( %1(名前, ?) OR %1(電話, ?) OR %1(内容, ?) )").arg(function);
    const QByteArray sql =
        QStringLiteral("SELECT rowid FROM \"個人2\" WHERE rowid BETWEEN ? AND ? AND (%1) ;")
            .arg(groups.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND ")))
            .toUtf8();
    // Bound below as SQLITE_STATIC, so SQLite keeps pointers into these arrays. They have to
    // outlive every statement and stay unchanged while the threads run.
    std::vector<QByteArray> utf8;
    for (const QString& w : words) utf8.push_back(w.toUtf8());
    // Four chunks per thread let a thread that finishes early take more work, so one slow chunk
    // delays the end less.
    const std::vector<adr::RowidRange> chunks = cut(range, threads * 4);
    std::atomic<size_t> next{0};
    std::atomic<long> found{0};
    const auto t = Clock::now();
    // Each worker opens a connection and prepares a statement of its own, and shares only the
    // chunk counter and the total. The measured time includes this setup.
    const auto work = [&] {
        sqlite3* db = nullptr;
        check(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              db, "open");
        // The page cache is held to 256 KiB, while the mapping limit of nearly 2 GiB lets SQLite
        // read the file's pages directly from memory.
        sqlite3_exec(db, "PRAGMA cache_size = -256; PRAGMA mmap_size = 2147418112", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        // JA_CONTAINS is not a function of SQLite itself, so without this call the prepare would
        // fail when it is asked for.
        adr::registerJapanese(db);
        check(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), db, "prepare");
        long mine = 0;
        // The atomic increment hands each chunk to exactly one thread; a thread stops once its
        // number is past the last chunk.
        for (size_t k; (k = next++) < chunks.size();) {
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, chunks[k].first);
            sqlite3_bind_int64(s, 2, chunks[k].last);
            // Parameters 1 and 2 are the range, so word i takes 3 + 3i and the two after it: the
            // first word 3, 4, 5 and the second 6, 7, 8.
            for (size_t i = 0; i < utf8.size(); ++i)
                for (int c = 0; c < 3; ++c)
                    sqlite3_bind_text(s, static_cast<int>(3 + 3 * i) + c, utf8[i].constData(),
                                      static_cast<int>(utf8[i].size()), SQLITE_STATIC);
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) ++mine;
            // The loop also ends on an error, so the last code is checked; otherwise a failed scan
            // would pass as a low count.
            check(rc, db, "step");
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        // Rows are counted in a local and added once, so the threads do not contend for the atomic
        // at each hit.
        found += mine;
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& th : pool) th.join();
    hits = found;
    return msSince(t);
}

// SQLite's own LIKE over the three columns, one thread: the stock engine's
// plain comparison (ASCII case only), no folding.
double likeFloor(const QString& file, const QStringList& words, bool any, long& hits) {
    // Numbered parameters let one bound pattern serve all three columns of a word.
    QStringList groups;
    for (qsizetype i = 1; i <= words.size(); ++i)
        groups << QStringLiteral(
                      "(名前 LIKE ?%1 ESCAPE '\\' OR 電話 LIKE ?%1 ESCAPE '\\' OR "
                      "内容 LIKE ?%1 ESCAPE '\\')")
                      .arg(i);
    const QByteArray sql =
        QStringLiteral("SELECT count(*) FROM \"個人2\" WHERE %1 ;")
            .arg(groups.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND ")))
            .toUtf8();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
          db, "open");
    sqlite3_exec(db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), db, "prepare");
    std::vector<QByteArray> patterns;
    // Works on a copy, and escapes the backslash first, so that the ones added for % and _ are not
    // doubled. The word 50% becomes the pattern %50\%%.
    for (QString w : words) {
        w.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        patterns.push_back((QLatin1Char('%') + w + QLatin1Char('%')).toUtf8());
    }
    for (size_t i = 0; i < patterns.size(); ++i)
        sqlite3_bind_text(s, static_cast<int>(i) + 1, patterns[i].constData(), -1, SQLITE_STATIC);
    // Only the step is timed, without opening or preparing. count(*) gives a single row, so that
    // one step performs the whole scan.
    const auto t = Clock::now();
    check(sqlite3_step(s) == SQLITE_ROW ? SQLITE_OK : SQLITE_ERROR, db, "step");
    const double elapsed = msSince(t);
    hits = static_cast<long>(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return elapsed;
}

// grep -c -F over the whole file: how fast its bytes can be searched at all.
double grepFloor(const QString& file, const QStringList& words) {
    // Each word has its own -e, so grep counts lines with any of them, and -F takes them
    // literally. The output is not read, as only the time matters, and that includes starting the
    // process.
    QStringList args{QStringLiteral("-c"), QStringLiteral("-F")};
    for (const QString& w : words) args << QStringLiteral("-e") << w;
    args << file;
    QProcess grep;
    const auto t = Clock::now();
    grep.start(QStringLiteral("grep"), args);
    grep.waitForFinished(-1);
    return msSince(t);
}

// The highest resident memory since the last reset, in MB.
void resetPeakMemory() {
    // Writing 5 to this Linux file sets the peak (VmHWM) back to the current resident size. If it
    // cannot be opened, the peak simply keeps counting from earlier.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
// Finds the line that starts with `field`, which must include the colon, as in VmRSS:, and
// converts its kB to MB. Gives 0 when the file or the field is not there.
double statusMb(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && std::sscanf(line + n, "%lf", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024;
}

// memchr over the file's bytes, already in memory, on `threads` threads.
class FileBytes {
  public:
    // MAP_POPULATE brings the pages in while mapping, so memchrAll times the search and not the
    // disk. The mapping stays valid after the descriptor is closed.
    explicit FileBytes(const QString& file) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        size_ = static_cast<size_t>(lseek(fd, 0, SEEK_END));
        data_ = static_cast<const char*>(
            mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0));
        ::close(fd);
    }
    ~FileBytes() { munmap(const_cast<char*>(data_), size_); }

    // Gives each thread one slice, rounded up, with both ends clipped to the file size. 10 bytes
    // on 4 threads make slices of 3: 0-3, 3-6, 6-9 and 9-10.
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
                    // Moves past the byte just found; otherwise memchr would return the same one
                    // again.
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

// A length of 0 means up to the end of the file. The call is advice to the kernel, and pages that
// are still mapped stay in memory, so any mapping of the file has to be released first.
void dropFromCache(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// CPU time of the whole process so far (all threads), in ms.
double cpuMs() {
    // User and system time added up. Four threads busy for 10 ms add about 40 ms, so the CPU
    // figure can exceed the elapsed time.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The level and kind only label the printed row; the actual hit rate is counted and printed beside
// them.
struct Probe {
    const char* level;
    const char* kind;
    QString word;
};

// Reads the affinity mask, so pinning with taskset changes the number.
int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

// Column titles for printLine; the widths in the two format strings have to stay in step.
void printHeader() {
    std::printf("%-34s %8s %9s %9s %9s %9s %7s %9s %7s %9s %9s\n", "extraction", "hits", "median",
                "p95", "before", "sqlite", "p95/sq", "memchr", "p95/mc", "cpu", "target");
}

// The target is a limit in ms on the p95, not on the median; zero or less prints no verdict. Both
// ratio columns divide the p95 as well, by the instr time and by the memchr time.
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
    // Flushed line by line, so a long run shows its progress even when the output goes to a pipe.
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
    // An option that takes a value is recognised only if another argument follows. Anything not
    // recognised sets rows to -1, which leads to the usage text unless a later --rows sets it
    // again.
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
    // This path is absolute, whether it comes from the default or from --data. ensureDatabase may
    // change the working directory, and a relative path would then point elsewhere.
    const QString dir = QDir(dataDir).filePath(QString::number(rows));
    ensureDatabase(dir, rows);
    // Needed even after a fresh generation, which leaves the process in the root directory. The
    // database is opened by a relative name from here on.
    QDir::setCurrent(dir);

    // The instr and memchr floors run on the same number of threads that the scan code gives for
    // this many rows.
    const int threads = adr::scanThreadsFor(rows);
    std::printf("extraction at %ld entries: %d threads (%d usable processors of %u)\n", rows,
                threads, usableProcessors(), std::thread::hardware_concurrency());
    auto bytes = std::make_unique<FileBytes>(adr::DB_FILE);
    std::vector<double> mc;
    for (int r = 0; r < runs; ++r) mc.push_back(bytes->memchrAll(threads));
    // Measured once for the size, not per word, since the search for a byte does not depend on the
    // words.
    const double memFloor = stats(mc).median;
    // Its mapping would count in the resident memory of every extraction.
    if (!many && only.isEmpty()) bytes.reset();

    adr::PersonList list(adr::DB_CONNECT, adr::PERSON_TABLE);
    list.refresh({});
    // Takes the rowids to run from 1 to the entry count without gaps; rows beyond that number
    // would be left out of the statement scans.
    const adr::RowidRange range{1, list.storedCount()};

    // Used for --only and --many. Times the extraction and, in the same rounds, the instr
    // statement; `before` decides whether the JA_CONTAINS statement runs as well.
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
            // The floor runs after the clock and the CPU time have been read, so its work does not
            // count against the extraction.
            hits = list.size();
            if (floors)
                sq.push_back(sqliteFloor(adr::DB_FILE, words, any, range, threads, sqliteHits));
        }
        // Run once and not per round, so this column is a single time and not a median. It doubles
        // as a check, since its row count must equal the extraction's.
        double old = 0;
        if (floors && before) {
            long oldHits = 0;
            old = sqliteFloor(adr::DB_FILE, words, any, range, threads, oldHits,
                              QStringLiteral("JA_CONTAINS"));
            if (oldHits != hits) std::printf("  MISMATCH: the statement finds %ld rows\n", oldHits);
        }
        printLine(what, rows, hits, stats(t), old, floors ? stats(sq).median : 0, memFloor,
                  stats(cpu).median, target);
        // A different count is only noted here, unlike the mismatch above.
        if (floors && sqliteHits != hits)
            std::printf("  (instr finds %ld rows: it does not fold)\n", sqliteHits);
    };

    // The table: each word's rounds interleave the program, LIKE and grep, so
    // a busy machine weighs on all three alike.
    const auto row = [&](const std::string& what, const QStringList& words, bool any) {
        // The condition is built once outside the rounds, so only the refresh is timed.
        const adr::ListCondition c = conditionOf(words, any);
        std::vector<double> program, like, grep, cpu, rss, before;
        long hits = 0, likeHits = 0;
        for (int r = 0; r < runs; ++r) {
            // Goes back to the unfiltered list, so the timed refresh has to scan. The peak is
            // reset after this, so that loading the full list does not count in the extraction's
            // memory.
            list.refresh({});
            resetPeakMemory();
            before.push_back(statusMb("VmRSS:"));
            const double cpu0 = cpuMs();
            const auto start = Clock::now();
            list.refresh(c);
            program.push_back(msSince(start));
            cpu.push_back(cpuMs() - cpu0);
            // Read before the floors run, because likeFloor works inside this process and would
            // raise the peak.
            rss.push_back(statusMb("VmHWM:"));
            hits = list.size();
            if (floors) {
                like.push_back(likeFloor(adr::DB_FILE, words, any, likeHits));
                grep.push_back(grepFloor(adr::DB_FILE, words));
            }
        }
        // Today's matcher through statements only: the counts must not change.
        adr::Connection own = adr::Connection::open(adr::DB_CONNECT);
        const auto byStatements = static_cast<long>(
            adr::scanStatements(own, adr::DB_CONNECT, adr::PERSON_TABLE, c, range, threads).size());
        const double p = stats(program).median;
        const double l = floors ? stats(like).median : 0;
        // Program median over LIKE median, the target being at most 0.5: 40 ms against 100 ms
        // gives 0.40 and ok. Without floors the ratio stays 0 and no verdict is printed.
        const double ratio = l > 0 ? p / l : 0;
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.2f%%",
                      100.0 * static_cast<double>(hits) / static_cast<double>(rows));
        // The memory column shows the median resident size before the extraction, then the median
        // peak during it.
        std::printf("%-26s %7s %8ld %9.1fms %9.1fms %6.2f %9.1fms %8.0fms %5.0f>%3.0fMB %s%s\n",
                    what.c_str(), rate, hits, p, l, ratio, floors ? stats(grep).median : 0,
                    stats(cpu).median, stats(before).median, stats(rss).median,
                    !floors        ? ""
                    : ratio <= 0.5 ? "ok <=0.5"
                                   : "MISS >0.5",
                    byStatements != hits ? "  COUNT CHANGED" : "");
        if (floors && likeHits != hits)
            std::printf("  (LIKE finds %ld rows: it folds ASCII case only)\n", likeHits);
        std::fflush(stdout);
    };

    const std::vector<Probe> probes = {
        {"0.1%", "kanji", QStringLiteral("藤太")}, {"0.1%", "kana", QStringLiteral("ヌネ")},
        {"0.1%", "latin", QStringLiteral("kq")},   {"2%", "kanji", QStringLiteral("由美")},
        {"1%", "kana", QStringLiteral("さくら")},  {"2%", "latin", QStringLiteral("user2")},
        {"10%", "kanji", QStringLiteral("港区")},  {"10%", "kana", QStringLiteral("みなとみらい")},
        {"10%", "kana", QStringLiteral("ﾇ")},      {"10%", "latin", QStringLiteral("on")},
    };
    if (!only.isEmpty()) {
        printHeader();
        // The words are always joined as an OR and measured against a p95 target of 300 ms. The
        // program returns right after, without the table or the uncached run.
        measure(only.toStdString(), only.split(QLatin1Char('|')), true, runs, 300);
        return 0;
    }
    std::printf("%-26s %7s %8s %11s %11s %6s %11s %10s %9s\n", "word", "hits", "rows", "program",
                "LIKE", "ratio", "grep -c", "cpu", "RSS>peak");
    // With a single word there is nothing to join, so false gives the same search as true.
    for (const QString& w : {QStringLiteral("kq"), QStringLiteral("user1"), QStringLiteral("港区")})
        row(w.toStdString(), {w}, false);
    row("kq|user1|港区", {QStringLiteral("kq"), QStringLiteral("user1"), QStringLiteral("港区")},
        true);
    for (const Probe& p : probes)
        row(std::string(p.level) + " " + p.kind + " " + p.word.toStdString(), {p.word}, false);
    // Half-width kana and capitals test the folding: the generated names hold Smith, and ヌネ in
    // both widths. LIKE finds Smith for SMITH but not ヌネ for ﾇﾈ, so its count may differ.
    row("藤太|ﾇﾈ|SMITH", {QStringLiteral("藤太"), QStringLiteral("ﾇﾈ"), QStringLiteral("SMITH")},
        true);

    if (many) {
        printHeader();
        // Names of random entries: each finds about one row, in every script.
        std::mt19937_64 rng(5);
        for (const int n : {30, 100, 200}) {
            QStringList words;
            // person works the entry out from its number, so no read of the database is needed.
            // Six characters reach into the code part of most names, which is what makes them
            // rare.
            for (int i = 0; i < n; ++i)
                words << person(rng() % static_cast<std::uint64_t>(rows)).name.left(6);
            // At most 5 rounds, and a target of 1000 ms for 200 words only. The JA_CONTAINS
            // statement is run just for 30 words on up to 100000 rows, as its cost grows with
            // both.
            measure(std::to_string(n) + " words joined by |", words, true, std::min(runs, 5),
                    n == 200 ? 1000 : -1, rows <= 100000 && n <= 30);
        }
    }

    // The data file not in the page cache: one extraction after dropping its pages.
    bytes.reset();
    // The order matters: the mapping is released first, then the list is reset, which may read the
    // file, and only then are the pages dropped.
    list.refresh({});
    dropFromCache(adr::DB_FILE);
    // Timed once only, since this extraction brings the pages back into the cache.
    const auto start = Clock::now();
    list.refresh(conditionOf({QStringLiteral("港区")}, false));
    std::printf("file not cached: one word 港区 %.1f ms\n", msSince(start));
    return 0;
}
