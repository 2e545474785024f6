// Takes over a large previous-version file (100,000 persons) with the progress
// window on view and prints the time and the peak memory.
//
// Usage: takeover_bench [path/to/legacy-large.mdb]
// Without an argument the file is looked for in ../shared/fixtures beside the
// repository.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/open_database.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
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

QString defaultFixture() {
    const std::filesystem::path repo = std::filesystem::path(__FILE__).parent_path().parent_path();
    return QString::fromStdString(
        (repo / ".." / "shared" / "fixtures" / "legacy-large.mdb").lexically_normal().string());
}

class QuietMessages final : public adr::MessageService {
  public:
    adr::MsgAnswer show(const QString& text, const QString&, adr::MsgButtons) override {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        ++count;
        return adr::MsgAnswer::Ok;
    }
    int count = 0;
};

struct Run {
    double seconds;
    long labels;
    QString lastLabel;
    bool ok;
    std::vector<std::pair<long, long>> peaks;  // persons copied, VmHWM kB
};

Run takeOver(const QString& fixture, const QString& workDir) {
    QDir::setCurrent(workDir);
    QFile::remove(QStringLiteral("ADO_個人.MDB"));
    QFile::remove(QStringLiteral("個人.MDB"));
    adr::createDatabaseFile(adr::DB_FILE);
    QFile::copy(fixture, QStringLiteral("個人.MDB"));

    Run run{0, 0, QString(), false, {}};
    adr::setCnvtWatcher([&](const adr::AdrCnvt& w, adr::CnvtEvent e) {
        if (e == adr::CnvtEvent::Progress) {
            // The peak after each tenth of the rows: flat when rows are streamed.
            if (++run.labels % 10000 == 0) run.peaks.emplace_back(run.labels, statusKb("VmHWM"));
        } else if (e == adr::CnvtEvent::Closing) {
            run.lastLabel = w.label1()->text();
        }
    });
    QElapsedTimer timer;
    timer.start();
    run.ok = adr::CONVERT_OLD_DATA(QDir::current().filePath(QStringLiteral("個人.MDB")));
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    adr::setCnvtWatcher({});
    return run;
}

// Reading alone: how much of the take-over is libmdb's.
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString fixture = argc > 1 ? QString::fromLocal8Bit(argv[1]) : defaultFixture();
    if (!QFileInfo::exists(fixture)) {
        std::fprintf(stderr, "no fixture at %s\n", fixture.toUtf8().constData());
        return 2;
    }
    QuietMessages messages;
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

    std::printf("takeover of %s\n", QFileInfo(fixture).fileName().toUtf8().constData());
    std::printf("  result:           %s, %lld persons in the current file\n",
                run.ok ? "taken over" : "FAILED", static_cast<long long>(persons));
    std::printf("  label updates:    %ld (last \"%s\")\n", run.labels,
                run.lastLabel.toUtf8().constData());
    std::printf("  time:             %.3f s (%.2f us per person)\n", run.seconds,
                run.seconds * 1e6 / static_cast<double>(std::max<std::int64_t>(persons, 1)));
    std::printf("  of which reading: %.3f s (count and scan of %lld rows alone)\n", reading,
                static_cast<long long>(scanned));
    std::printf(
        "  VmHWM:            %ld kB after a 3-person take-over, %ld kB after this one (+%ld kB)\n",
        baseline, peak, peak - baseline);
    std::printf("  VmHWM by persons: ");
    for (const auto& [rows, kb] : run.peaks) std::printf("%ldk:%ld ", rows / 1000, kb);
    std::printf("(kB)\n");
    QDir::setCurrent(QDir::tempPath());
    adr::setMessageService(nullptr);
    return run.ok && messages.count == 0 ? 0 : 1;
}
