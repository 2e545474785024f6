// Takes over a large previous-version file (100,000 persons) with the progress
// window on view, each run in a fresh process, and prints the median and p95 of
// the time, where it went, and the peak memory.
//
// Usage: takeover_bench [--runs N] [--cpus all|LIST]... [path/to/legacy-large.mdb]
//   --runs N     runs per set of processors (default 10)
//   --cpus LIST  run pinned to these processors ("0,1", "0-3"); "all" for every
//                processor this process may use. May be given more than once.
//                Default: every processor, then the first two of them.
//   --once       one take-over in this process (what each run executes)
// Without a path the file is looked for in shared/fixtures beside the
// repository or one folder further up.

#include <sched.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/open_database.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "bench_common.h"
#include "screens/convert/adr_cnvt.h"
#include "store/connection.h"
#include "store/convert_old_data.h"
#include "store/jet_reader.h"
#include "store/open_database.h"
#include "store/schema.h"

namespace {

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// shared/fixtures beside the repository, or beside the folder that holds it.
QString defaultFixture() {
    const std::filesystem::path repo = std::filesystem::path(__FILE__).parent_path().parent_path();
    std::filesystem::path found;
    for (const auto& up : {repo / "..", repo / ".." / ".."}) {
        found = (up / "shared" / "fixtures" / "legacy-large.mdb").lexically_normal();
        if (std::filesystem::exists(found)) break;
    }
    return QString::fromStdString(found.string());
}

// --- one take-over, in this process ----------------------------------------

struct Run {
    double seconds = 0;
    double shownAt = 0;       // tables opened and persons counted
    double lastPersonAt = 0;  // every person row stored
    double closingAt = 0;     // names indexed, settings copied, committed
    long labels = 0;          // Progress events
    long labelChanges = 0;    // texts of the label seen to change
    QString lastLabel;
    bool ok = false;
    std::vector<std::pair<long, long>> peaks;  // persons copied, VmHWM kB
};

Run takeOver(const QString& fixture, const QString& workDir) {
    QDir::setCurrent(workDir);
    QFile::remove(QStringLiteral("ADO_個人.MDB"));
    QFile::remove(QStringLiteral("個人.MDB"));
    adr::createDatabaseFile(adr::DB_FILE);
    QFile::copy(fixture, QStringLiteral("個人.MDB"));

    Run run;
    QElapsedTimer timer;
    QString seenLabel;
    long nextPeak = 10000;
    const auto now = [&] { return static_cast<double>(timer.nsecsElapsed()) / 1e9; };
    adr::setCnvtWatcher([&](const adr::AdrCnvt& w, adr::CnvtEvent e) {
        if (e == adr::CnvtEvent::Shown) {
            run.shownAt = now();
        } else if (e == adr::CnvtEvent::Progress) {
            run.lastPersonAt = now();
            if (w.label1()->text() != seenLabel) {
                seenLabel = w.label1()->text();
                ++run.labelChanges;
            }
            ++run.labels;
            // The peak after each tenth of the rows: flat when rows are streamed.
            const long copied = seenLabel.section(QLatin1Char('/'), 0, 0).toLong() + 1;
            if (copied >= nextPeak) {
                run.peaks.emplace_back(copied, statusKb("VmHWM"));
                nextPeak = copied + 10000;
            }
        } else if (e == adr::CnvtEvent::Closing) {
            run.closingAt = now();
            run.lastLabel = w.label1()->text();
        }
    });
    timer.start();
    run.ok = adr::CONVERT_OLD_DATA(QDir::current().filePath(QStringLiteral("個人.MDB")));
    run.seconds = now();
    adr::setCnvtWatcher({});
    return run;
}

// Reading alone: how much of the take-over is the Jet reader's.
double readOnlySeconds(const QString& fixture, std::int64_t* rows) {
    QElapsedTimer timer;
    timer.start();
    adr::JetDatabase db = adr::JetDatabase::open(fixture);
    adr::JetTable persons =
        db.openTable(QStringLiteral("個人"),
                     {QStringLiteral("名前"), QStringLiteral("電話"), QStringLiteral("内容")});
    *rows = persons.countRows();
    while (persons.next()) {
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

int runOnce(const QString& fixture) {
    AnswerOk messages(true);
    adr::setMessageService(&messages);
    adr::initGlobals();
    QTemporaryDir dir;

    // A small take-over first, so that the baseline holds Qt, fonts and SQLite.
    const QString small = QFileInfo(fixture).dir().filePath(QStringLiteral("legacy-basic.mdb"));
    if (QFileInfo::exists(small)) takeOver(small, dir.path());
    const long baseline = statusKb("VmHWM");

    std::int64_t scanned = 0;
    const double reading = readOnlySeconds(fixture, &scanned);
    const Run run = takeOver(fixture, dir.path());
    // Linux updates the high-water mark lazily: take the highest reading seen.
    long peak = statusKb("VmHWM");
    for (const auto& mark : run.peaks) peak = std::max(peak, mark.second);
    const std::int64_t persons = adr::GET_COUNT(adr::PERSON_TABLE);

    std::printf("  result:           %s, %lld persons in the current file\n",
                run.ok ? "taken over" : "FAILED", static_cast<long long>(persons));
    std::printf("  label:            %ld texts shown, %ld of them changed (last \"%s\")\n",
                run.labelChanges, run.labels, run.lastLabel.toUtf8().constData());
    std::printf("  VmHWM by persons: ");
    for (const auto& [rows, kb] : run.peaks) std::printf("%ldk:%ld ", rows / 1000, kb);
    std::printf("(kB)\n");
    // One line for the driver: total, opening and counting, person rows,
    // index + settings + commit, reading alone, rows scanned, peak and baseline.
    std::printf("RUN %.6f %.6f %.6f %.6f %.6f %lld %ld %ld\n", run.seconds, run.shownAt,
                run.lastPersonAt - run.shownAt, run.closingAt - run.lastPersonAt, reading,
                static_cast<long long>(persons), peak, baseline);
    QDir::setCurrent(QDir::tempPath());
    adr::setMessageService(nullptr);
    return run.ok && messages.shown == 0 ? 0 : 1;
}

// --- the driver: fresh processes, median and p95 ------------------------------

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// "0,1" or "0-3,6"; nullopt for anything else.
std::optional<std::vector<int>> parseCpus(const QString& text) {
    std::vector<int> cpus;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = true;
        const int from = range[0].toInt(&ok1);
        const int to = range.size() == 2 ? range[1].toInt(&ok2) : from;
        if (!ok1 || !ok2 || range.size() > 2 || from < 0 || to < from || to >= CPU_SETSIZE)
            return std::nullopt;
        for (int c = from; c <= to; ++c) cpus.push_back(c);
    }
    if (cpus.empty()) return std::nullopt;
    return cpus;
}

bool pinTo(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

QString cpuList(const std::vector<int>& cpus) {
    QStringList parts;
    for (int c : cpus) parts << QString::number(c);
    return parts.join(QLatin1Char(','));
}

// Runs `runs` fresh processes of this program on `cpus`; false when one failed.
bool measureOn(const std::vector<int>& cpus, int runs, const QString& fixture) {
    if (!pinTo(cpus)) {
        std::fprintf(stderr, "cannot run on processors %s\n", cpuList(cpus).toUtf8().constData());
        return false;
    }
    std::printf("\non %zu processor(s) [%s], %d runs, each a fresh process:\n", cpus.size(),
                cpuList(cpus).toUtf8().constData(), runs);
    std::vector<double> total, opening, rows, indexing, reading;
    long peak = 0, baseline = 0;
    long long persons = 0;
    bool allOk = true;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), fixture});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed:\n%s\n", i + 1,
                         child.readAllStandardOutput().constData());
            allOk = false;
            continue;
        }
        const QByteArray out = child.readAllStandardOutput();
        if (i == 0) std::printf("%s", out.left(out.indexOf("RUN ")).constData());
        for (const QByteArray& line : out.split('\n')) {
            if (!line.startsWith("RUN ")) continue;
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 9) continue;
            total.push_back(f[1].toDouble());
            opening.push_back(f[2].toDouble());
            rows.push_back(f[3].toDouble());
            indexing.push_back(f[4].toDouble());
            reading.push_back(f[5].toDouble());
            persons = f[6].toLongLong();
            peak = std::max(peak, f[7].toLong());
            baseline = f[8].toLong();
        }
    }
    std::printf("  runs (s):        ");
    for (double t : total) std::printf(" %.3f", t);
    std::printf("\n");
    const auto line = [](const char* what, const std::vector<double>& v) {
        const Stats s = stats(v);
        std::printf("  %-44s median %7.3f s   p95 %7.3f s\n", what, s.median, s.p95);
    };
    line("take-over, whole", total);
    line("  opening the old file, counting persons", opening);
    line("  storing the person rows", rows);
    line("  indexing names, settings rows, commit", indexing);
    line("reading alone (count and scan of the rows)", reading);
    const Stats t = stats(total);
    std::printf(
        "  %lld persons: %.2f us per person (median); VmHWM %ld kB, +%ld kB over a "
        "3-person take-over\n",
        persons, t.median * 1e6 / static_cast<double>(std::max<long long>(persons, 1)), peak,
        peak - baseline);
    return allOk && !total.empty();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    bool once = false;
    int runs = 10;
    QStringList cpuSets;
    QString fixture;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--once")) {
            once = true;
        } else if (arg == QLatin1String("--runs") && i + 1 < argc) {
            runs = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        } else if (arg == QLatin1String("--cpus") && i + 1 < argc) {
            cpuSets << QString::fromLocal8Bit(argv[++i]);
        } else if (arg.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "usage: %s [--runs N] [--cpus all|LIST]... [file.mdb]\n", argv[0]);
            return 2;
        } else {
            fixture = arg;
        }
    }
    if (fixture.isEmpty()) fixture = defaultFixture();
    if (!QFileInfo::exists(fixture)) {
        std::fprintf(stderr, "no fixture at %s\n", fixture.toUtf8().constData());
        return 2;
    }
    fixture = QFileInfo(fixture).absoluteFilePath();
    if (once) {
        QApplication app(argc, argv);
        return runOnce(fixture);
    }

    QCoreApplication app(argc, argv);
    const std::vector<int> allowed = allowedCpus();
    std::vector<std::vector<int>> sets;
    if (cpuSets.isEmpty()) {
        sets.push_back(allowed);
        if (allowed.size() > 2) sets.push_back({allowed[0], allowed[1]});
    }
    for (const QString& text : cpuSets) {
        if (text == QLatin1String("all")) {
            sets.push_back(allowed);
        } else if (const auto cpus = parseCpus(text)) {
            sets.push_back(*cpus);
        } else {
            std::fprintf(stderr, "not a processor list: %s\n", text.toUtf8().constData());
            return 2;
        }
    }
    std::printf("takeover of %s (%lld bytes)\n", QFileInfo(fixture).fileName().toUtf8().constData(),
                static_cast<long long>(QFileInfo(fixture).size()));
    bool ok = true;
    for (const auto& cpus : sets) ok = measureOn(cpus, runs, fixture) && ok;
    return ok ? 0 : 1;
}
