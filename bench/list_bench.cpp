// The list screen at 10,000 to 1,000,000 entries: start-up to the first painted
// grid, name-search keystrokes, extractions and memory, each beside the same
// statements run straight on SQLite's C API.
//
//   list_bench [--rows N[,N...]]... [--runs R] [--data DIR]
//
// Databases are generated once and kept under DIR (default: list-bench-data
// beside the executable, that is under the build directory). Every size runs in
// a process of its own, and every start figure "from process start" comes from
// a fresh process of its own (the data file in the page cache, or dropped from
// it with posix_fadvise for the cold one), so no figure profits from an earlier.

#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/screens.h"
#include "app/start_main.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/util_globals.h"
#include "bench_common.h"
#include "bench_people.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_grid.h"
#include "screens/list/list_model.h"
#include "store/collation.h"
#include "store/connection.h"
#include "store/list/list_condition.h"
#include "store/list/person_list.h"
#include "store/open_database.h"
#include "ui/font_config_ahead.h"
#include "ui/fonts.h"

namespace {

// ---------------------------------------------------------------- figures

double residentMb(const char* field = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}

struct Row {
    std::string what;
    Stats figure;
    double floor = -1;  // < 0: none
    double target = -1;
    std::string unit = "ms";
};

void printTable(long rows, double fileMb, const std::vector<Row>& table) {
    std::printf("\nN = %ld entries (file %.0f MB)\n", rows, fileMb);
    std::printf("%-44s %10s %10s %10s %8s %10s\n", "figure", "median", "p95", "floor", "p95/flr",
                "target");
    for (const Row& r : table) {
        const char* u = r.unit.c_str();
        char floor[32] = "", ratio[32] = "", target[32] = "";
        if (r.floor >= 0) std::snprintf(floor, sizeof floor, "%.2f %s", r.floor, u);
        if (r.floor > 0) std::snprintf(ratio, sizeof ratio, "%.1f", r.figure.p95 / r.floor);
        if (r.target >= 0)
            std::snprintf(target, sizeof target, "%s%.0f %s",
                          r.figure.p95 <= r.target ? "ok <=" : "MISS >", r.target, u);
        char median[32], p95[32];
        std::snprintf(median, sizeof median, "%.2f %s", r.figure.median, u);
        std::snprintf(p95, sizeof p95, "%.2f %s", r.figure.p95, u);
        std::printf("%-44s %10s %10s %10s %8s %10s\n", r.what.c_str(), median, p95, floor, ratio,
                    target);
    }
    std::fflush(stdout);
}

// ---------------------------------------------------------------- the floor

// The statements the screen runs, straight on the C API, with nothing of the
// screen around them.
class Floor {
  public:
    explicit Floor(const QString& file) {
        check(sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READWRITE,
                              nullptr),
              db_, "open");
        adr::registerJapanese(db_);
        rowById_ = prepare("SELECT 名前,電話,内容 FROM \"個人2\" WHERE rowid = ? ;");
        nameById_ = prepare("SELECT 名前 FROM \"個人2\" WHERE rowid = ? ;");
        version_ = prepare("PRAGMA data_version");
    }
    ~Floor() {
        for (sqlite3_stmt* s : {rowById_, nameById_, version_}) sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    // The list statement into a vector, then one page of rows.
    double startUp(std::vector<std::int64_t>& list, int visible) {
        const auto t = Clock::now();
        list.clear();
        sqlite3_stmt* s = prepare("SELECT rowid FROM \"個人2\" ORDER BY 名前 ;");
        while (sqlite3_step(s) == SQLITE_ROW) list.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        readRows(list, 0, visible);
        return msSince(t);
    }

    // A keystroke: the data version, the binary search's name lookups, the rows on view.
    double keystroke(const std::vector<std::int64_t>& list, const QString& typed, int visible) {
        const auto t = Clock::now();
        sqlite3_step(version_);
        sqlite3_reset(version_);
        size_t low = 0, high = list.size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            sqlite3_bind_int64(nameById_, 1, list[mid]);
            QString name;
            if (sqlite3_step(nameById_) == SQLITE_ROW)
                name = QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(nameById_, 0)));
            sqlite3_reset(nameById_);
            if (adr::compareJapanese(name, typed) < 0)
                low = mid + 1;
            else
                high = mid;
        }
        readRows(list, low, visible);
        return msSince(t);
    }

    // What a literal reading of the name search would run per keystroke: two counts.
    double literalKeystroke(const QString& typed) {
        const auto t = Clock::now();
        sqlite3_stmt* a = prepare("SELECT COUNT(*) FROM \"個人2\" ;");
        sqlite3_step(a);
        sqlite3_finalize(a);
        sqlite3_stmt* b = prepare("SELECT COUNT(*) FROM \"個人2\" WHERE ( 名前 < ? ) ;");
        const QByteArray utf8 = typed.toUtf8();
        sqlite3_bind_text(b, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(b);
        sqlite3_finalize(b);
        return msSince(t);
    }

    // The extraction's scan statement over every row on one connection, one thread.
    double scan(const adr::ListCondition& c, std::vector<std::int64_t>& out) {
        const auto t = Clock::now();
        out.clear();
        const QString sql =
            QStringLiteral(
                "SELECT rowid FROM \"個人2\" WHERE rowid BETWEEN ? AND ? AND (%1) ORDER BY rowid ;")
                .arg(c.sql);
        sqlite3_stmt* s = prepare(sql.toUtf8().constData());
        sqlite3_bind_int64(s, 1, std::numeric_limits<std::int64_t>::min());
        sqlite3_bind_int64(s, 2, std::numeric_limits<std::int64_t>::max());
        std::vector<QByteArray> keep;
        for (qsizetype i = 0; i < c.params.size(); ++i) {
            keep.push_back(c.params[i].toString().toUtf8());
            sqlite3_bind_text(s, static_cast<int>(i) + 3, keep.back().constData(),
                              static_cast<int>(keep.back().size()), SQLITE_TRANSIENT);
        }
        while (sqlite3_step(s) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        return msSince(t);
    }

  private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), db_, sql);
        return s;
    }
    void readRows(const std::vector<std::int64_t>& list, size_t from, int count) {
        for (size_t p = from; p < std::min(list.size(), from + static_cast<size_t>(count)); ++p) {
            sqlite3_bind_int64(rowById_, 1, list[p]);
            if (sqlite3_step(rowById_) == SQLITE_ROW) {
                volatile auto a = QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(rowById_, 0)));
                volatile auto b = QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(rowById_, 2)));
                (void)a;
                (void)b;
            }
            sqlite3_reset(rowById_);
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt *rowById_ = nullptr, *nameById_ = nullptr, *version_ = nullptr;
};

// ---------------------------------------------------------------- the screen

// Paints the whole grid now, whatever changed: the first paint of a start.
void paintGrid() {
    adr::ADR_LIST_FORM()->grid()->viewport()->repaint();
    QApplication::processEvents();
}

// Counts what the grid's viewport paints, to show how much of it a keystroke repaints.
class PaintMeter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QRegion r = static_cast<QPaintEvent*>(event)->region();
            for (const QRect& rect : r) pixels += double(rect.width()) * rect.height();
        }
        return QObject::eventFilter(watched, event);
    }
    double pixels = 0;
};

// Paints what the change made dirty, as the event loop does, and no more.
void paintChanges() { QApplication::processEvents(); }

void typeKey(QWidget* box, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

void backspace(QWidget* box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

QLineEdit* box(const char* name) {
    return qobject_cast<QLineEdit*>(adr::ADR_LIST_FORM()->control(QString::fromLatin1(name)));
}

struct Keystrokes {
    std::vector<double> typed, backspaces;
};

// Types the first characters of names of the list, one keystroke at a time,
// takes two back again and clears the box in between; each change is timed
// until the grid is painted.
Keystrokes typeNames(long rows, int names, std::uint64_t seed, bool paint = true) {
    Keystrokes k;
    std::mt19937_64 rng(seed);
    QLineEdit* text2 = box("Text2");
    text2->setFocus();
    for (int n = 0; n < names; ++n) {
        const QString name = person(rng() % static_cast<std::uint64_t>(rows)).name;
        for (int c = 0; c < std::min<qsizetype>(4, name.size()); ++c) {
            const auto t = Clock::now();
            typeKey(text2, name.mid(c, 1));
            if (paint) paintChanges();
            k.typed.push_back(msSince(t));
        }
        for (int c = 0; c < 2; ++c) {
            const auto t = Clock::now();
            backspace(text2);
            if (paint) paintChanges();
            k.backspaces.push_back(msSince(t));
        }
        text2->clear();
        if (paint) paintChanges();
    }
    return k;
}

std::vector<double> joined(const Keystrokes& k) {
    std::vector<double> all = k.typed;
    all.insert(all.end(), k.backspaces.begin(), k.backspaces.end());
    return all;
}

// The floor of a keystroke: the same grid, unchanged, painted again in full.
std::vector<double> repaintUnchanged(int times) {
    adr::ListGrid* grid = adr::ADR_LIST_FORM()->grid();
    std::vector<double> v;
    for (int i = 0; i < times; ++i) {
        const auto t = Clock::now();
        grid->viewport()->repaint();
        v.push_back(msSince(t));
    }
    return v;
}

// Gives the frame window this outer size and lets the list screen follow.
void resizeFrame(int width, int height) {
    adr::AdrMain* frame = adr::ADR_MAIN_FORM();
    if (!frame) return;
    frame->resize(width, height);
    QApplication::processEvents();
    QApplication::processEvents();
    paintGrid();
}

std::string gridSize() {
    adr::ListGrid* grid = adr::ADR_LIST_FORM()->grid();
    adr::AdrMain* frame = adr::ADR_MAIN_FORM();
    char out[96];
    std::snprintf(out, sizeof out, "window %dx%d, grid %dx%d, %d rows", frame->width(),
                  frame->height(), grid->width(), grid->height(), grid->rowCapacity());
    return out;
}

// Times from process start: the parent reads the clock just before it starts
// the child and hands the reading over.
constexpr const char* kStartVariable = "LIST_BENCH_T0_NS";

double msSinceProcessStart() {
    const QByteArray t0 = qgetenv(kStartVariable);
    if (t0.isEmpty()) return -1;
    const auto start = Clock::time_point(std::chrono::nanoseconds(t0.toLongLong()));
    return msSince(start);
}

adr::ListCondition conditionOf(const QString& text) {
    QStringList terms{QString()};
    QString join;
    if (text.contains(QLatin1Char('|'))) {
        terms += text.split(QLatin1Char('|'));
        join = QStringLiteral(" OR ");
    } else {
        terms << text;
    }
    return adr::extractionCondition(text, terms, join);
}

QString sizeDir(const QString& dataDir, long rows) {
    return QDir(dataDir).filePath(QString::number(rows));
}

// One start in this fresh process: process start to the painted grid, and the
// memory then and once the rest of the list has been read in.
int startOnly(long rows, const QString& dataDir) {
    adr::initGlobals();
    QDir::setCurrent(sizeDir(dataDir, rows));
    adr::START_MAIN();
    paintGrid();
    const double started = msSinceProcessStart();
    const double rss = residentMb();
    adr::PersonList& list = adr::ADR_LIST_FORM()->personList();
    const auto t = Clock::now();
    if (list.size() > 0) list.rowidAt(list.size() - 1);
    const double rest = msSince(t);
    std::printf("START %.3f %.2f %.3f %.2f\n", started, rss, rest, residentMb());
    std::fflush(stdout);
    // The windows go before the application: left to the exit, they crashed it.
    adr::DISCARD_WINDOWS();
    return 0;
}

// The first typed character of a fresh start, timed until painted: at once
// after the first picture, or once the program has waited for input a while
// (as a user's first key comes).
int firstKeyOnly(long rows, const QString& dataDir, bool afterIdle) {
    adr::initGlobals();
    QDir::setCurrent(sizeDir(dataDir, rows));
    adr::START_MAIN();
    paintGrid();
    if (afterIdle) {
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QLineEdit* text2 = box("Text2");
    text2->setFocus();
    const QString name = person(static_cast<std::uint64_t>(rows) / 2).name;
    const auto t = Clock::now();
    typeKey(text2, name.left(1));
    paintChanges();
    std::printf("START %.3f 0 0 0\n", msSince(t));
    std::fflush(stdout);
    adr::DISCARD_WINDOWS();
    return 0;
}

void dropFromPageCache(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void readIntoPageCache(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    while (!f.read(1 << 20).isEmpty()) {
    }
}

QProcessEnvironment startedNow() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    env.insert(QString::fromLatin1(kStartVariable), QString::number(ns));
    return env;
}

struct ChildStart {
    double ms = -1, rss = 0, restMs = 0, rssFull = 0;
};

// The floor of a start: a bare Qt window with a 20-row table of Japanese
// texts, process start to its first paint.
int bareOnly(int argc, char** argv) {
    QApplication app(argc, argv);
    QTableWidget table(20, 3);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 3; ++c)
            table.setItem(
                r, c,
                new QTableWidgetItem(QStringLiteral("山田太郎%1 03-1234-5678").arg(r * 3 + c)));
    table.resize(800, 600);
    table.show();
    table.viewport()->repaint();
    QApplication::processEvents();
    std::printf("START %.3f %.2f 0 0\n", msSinceProcessStart(), residentMb());
    std::fflush(stdout);
    return 0;
}

// A fresh process that starts the program once (or the bare window) and reports.
ChildStart startChild(long rows, const QString& dataDir,
                      const QString& mode = QStringLiteral("--start-only")) {
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments(
        {QStringLiteral("--rows"), QString::number(rows), QStringLiteral("--data"), dataDir, mode});
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setProcessEnvironment(startedNow());
    p.start();
    p.waitForFinished(120000);
    ChildStart c;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("START ")) continue;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5) continue;
        c = {f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()};
    }
    return c;
}

void runSize(long rows, int runs, const QString& dataDir) {
    const QString dir = sizeDir(dataDir, rows);
    adr::initGlobals();
    QDir::setCurrent(dir);
    const QString file = QDir(dir).filePath(adr::DB_FILE);
    const double fileMb = static_cast<double>(QFile(file).size()) / 1048576.0;
    std::vector<Row> table;

    // Starts in fresh processes: one with the data file dropped from the page
    // cache, then the file read in again and the warm ones.
    dropFromPageCache(file);
    const ChildStart cold = startChild(rows, dataDir);
    readIntoPageCache(file);
    std::vector<double> fresh, freshRss, freshRest, freshRssFull, bare, firstKey, firstKeyIdle;
    for (int r = 0; r < runs; ++r) {
        bare.push_back(startChild(rows, dataDir, QStringLiteral("--bare-only")).ms);
        const ChildStart c = startChild(rows, dataDir);
        fresh.push_back(c.ms);
        freshRss.push_back(c.rss);
        freshRest.push_back(c.restMs);
        freshRssFull.push_back(c.rssFull);
        firstKey.push_back(startChild(rows, dataDir, QStringLiteral("--first-key-only")).ms);
        firstKeyIdle.push_back(startChild(rows, dataDir, QStringLiteral("--first-key-idle")).ms);
    }

    // Starts in this process: the first one apart from the later ones.
    std::vector<double> later;
    double first = 0;
    for (int r = 0; r <= runs; ++r) {
        adr::DISCARD_WINDOWS();
        QApplication::processEvents();
        const auto t = Clock::now();
        adr::START_MAIN();
        paintGrid();
        if (r == 0) {
            first = msSince(t);
        } else {
            later.push_back(msSince(t));
        }
    }
    // From here on the whole list is needed; keystrokes are timed on it.
    {
        adr::PersonList& list = adr::ADR_LIST_FORM()->personList();
        if (list.size() > 0) list.rowidAt(list.size() - 1);
    }
    adr::ListGrid* grid = adr::ADR_LIST_FORM()->grid();
    const int visible = std::max(1, grid->rowCapacity());

    Floor floor(adr::DB_FILE);
    std::vector<std::int64_t> list;
    std::vector<double> floorStart;
    for (int r = 0; r < runs; ++r) floorStart.push_back(floor.startUp(list, visible));
    // The floor beside the start is the bare window's.
    table.push_back({"start, process start to painted grid", stats(fresh), stats(bare).p95, 200});
    table.push_back({"  bare Qt window with a 20-row table", stats(bare), -1, -1});
    table.push_back({"  data file not in the page cache (1 run)", {cold.ms, cold.ms}, -1, -1});
    table.push_back({"  first start in a process, from main()", {first, first}, -1, -1});
    table.push_back(
        {"  later starts in the same process", stats(later), stats(floorStart).p95, -1});
    table.push_back({"  rest of the list read in, after the paint", stats(freshRest), -1, -1});
    table.push_back({"  first typed character, at once after it", stats(firstKey), -1, -1});
    table.push_back({"  first typed character, 0.3 s after it", stats(firstKeyIdle), -1, -1});
    table.push_back({"resident memory after start", stats(freshRss), -1, 100, "MB"});
    table.push_back({"  once the whole list is read in", stats(freshRssFull), -1, -1, "MB"});

    // Name-search keystrokes over the whole list, at the design size and at full HD.
    adr::AdrMain* frame = adr::ADR_MAIN_FORM();
    const QSize design = frame->size();
    const auto keystrokes = [&](const std::string& at, double target, std::uint64_t seed) {
        paintGrid();
        const double floorMs = stats(repaintUnchanged(60)).p95;
        PaintMeter meter;
        QWidget* viewport = adr::ADR_LIST_FORM()->grid()->viewport();
        viewport->installEventFilter(&meter);
        const Keystrokes k = typeNames(rows, 40, seed);
        viewport->removeEventFilter(&meter);
        table.push_back({"typed character, " + at, stats(k.typed), floorMs, target});
        table.push_back({"backspace, " + at, stats(k.backspaces), floorMs, -1});
        const double changes = static_cast<double>(k.typed.size() + k.backspaces.size() + 40);
        std::printf("(%s: %s; a change repaints %.0f %% of the grid on average)\n", at.c_str(),
                    gridSize().c_str(),
                    100.0 * meter.pixels / (changes * viewport->width() * viewport->height()));
    };
    keystrokes("design window", 3, 7);
    resizeFrame(1920, 1080);
    keystrokes("1920x1080", 8, 13);
    resizeFrame(design.width(), design.height());

    std::vector<double> floorKeys, literalKeys;
    {
        std::mt19937_64 rng(7);
        for (int n = 0; n < 40; ++n) {
            const QString name = person(rng() % static_cast<std::uint64_t>(rows)).name;
            for (int c = 1; c <= 4; ++c)
                floorKeys.push_back(floor.keystroke(list, name.left(c), visible));
            if (n < 10) literalKeys.push_back(floor.literalKeystroke(name.left(2)));
        }
    }
    table.push_back({"  search only (no painting)", stats(joined(typeNames(rows, 40, 7, false))),
                     stats(floorKeys).p95, -1});
    table.push_back({"  (two COUNT statements per keystroke)", stats(literalKeys), -1, -1});

    if (qEnvironmentVariableIsSet("LIST_BENCH_KEYS_ONLY")) {
        printTable(rows, fileMb, table);
        adr::DISCARD_WINDOWS();
        return;
    }
    // Extractions; consecutive ones differ, so none is served from the cache.
    const QStringList one{"港区",   "営業",    "ﾋﾟｱﾉ", "smith", "090-1",
                          "誕生日", "example", "すず", "テニス"};
    const QStringList three{"港区|ﾋﾟｱﾉ|smith", "営業|誕生日|090-1", "example|テニス|ﾀﾅｶ",
                            "大阪|課長|jones", "ﾒｰﾙ|03-5|佐藤"};
    std::vector<double> scanFloor1, scanFloor3;
    std::vector<std::int64_t> matches;
    const auto extract = [&](const QStringList& texts, std::vector<double>& floorTimes) {
        std::vector<double> times;
        for (int r = 0; r < std::max(runs, static_cast<int>(texts.size())); ++r) {
            const QString text = texts[r % texts.size()];
            box("Text1")->setText(text);
            const auto t = Clock::now();
            qobject_cast<QPushButton*>(adr::ADR_LIST_FORM()->control(QStringLiteral("Command1")))
                ->click();
            paintGrid();
            times.push_back(msSince(t));
            if (r < 3) floorTimes.push_back(floor.scan(conditionOf(text), matches));
        }
        return times;
    };
    const std::vector<double> ex1 = extract(one, scanFloor1);
    const std::vector<double> ex3 = extract(three, scanFloor3);
    table.push_back({"extraction, one word", stats(ex1), stats(scanFloor1).p95, 300});
    table.push_back(
        {"extraction, three words joined by |", stats(ex3), stats(scanFloor3).p95, 300});

    // Keystrokes while an extraction is in force.
    box("Text1")->setText(QStringLiteral("港区"));
    qobject_cast<QPushButton*>(adr::ADR_LIST_FORM()->control(QStringLiteral("Command1")))->click();
    const long shown = adr::ADR_LIST_FORM()->model()->rowCount();
    const std::vector<double> keysIn = joined(typeNames(rows, 40, 11));
    std::vector<double> floorIn;
    floor.scan(conditionOf(QStringLiteral("港区")), matches);
    {
        // The floor searches the extracted rows in name order.
        std::vector<std::int64_t> extracted;
        std::vector<char> hit;
        const std::int64_t maxRowid = *std::max_element(list.begin(), list.end());
        hit.assign(static_cast<size_t>(maxRowid + 1), 0);
        for (const std::int64_t m : matches) hit[static_cast<size_t>(m)] = 1;
        for (const std::int64_t r : list)
            if (hit[static_cast<size_t>(r)]) extracted.push_back(r);
        std::mt19937_64 rng(11);
        for (int n = 0; n < 40; ++n) {
            const QString name = person(rng() % static_cast<std::uint64_t>(rows)).name;
            for (int c = 1; c <= 4; ++c)
                floorIn.push_back(floor.keystroke(extracted, name.left(c), visible));
        }
    }
    table.push_back({"keystroke during an extraction (" + std::to_string(shown) + " rows)",
                     stats(keysIn), stats(floorIn).p95, -1});

    table.push_back({"resident memory at end / peak (+bench data)",
                     {residentMb(), residentMb("VmHWM:")},
                     -1,
                     -1,
                     "MB"});
    printTable(rows, fileMb, table);
    std::printf("start beside the bare window: %.2fx (median over median; target <= 1.8x)\n",
                stats(fresh).median / stats(bare).median);
    std::printf(
        "(%d start-ups of each kind, 160 typed characters and 80 backspaces per size, %zu + %zu "
        "extractions; rows on view %d; floors: a start = the same statements on the C API; a "
        "keystroke = repainting the unchanged grid; a search = its statements on the C API)\n",
        runs, ex1.size(), ex3.size(), visible);
    adr::DISCARD_WINDOWS();
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--bare-only") return bareOnly(argc, argv);
    // As the program starts.
    adr::FontConfigAhead fontConfig;
    QApplication app(argc, argv);
    fontConfig.wait();
    QApplication::setFont(adr::defaultScreenFont());

    std::vector<long> sizes;
    int runs = 7;
    bool startOnlyRun = false;
    int firstKeyRun = 0;  // 1: at once, 2: after a wait
    QString dataDir =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("list-bench-data"));
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size()) {
            for (const QString& n : args[++i].split(QLatin1Char(','))) sizes.push_back(n.toLong());
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--data") && i + 1 < args.size()) {
            dataDir = QDir(args[++i]).absolutePath();
        } else if (args[i] == QLatin1String("--start-only")) {
            startOnlyRun = true;
        } else if (args[i] == QLatin1String("--first-key-only")) {
            firstKeyRun = 1;
        } else if (args[i] == QLatin1String("--first-key-idle")) {
            firstKeyRun = 2;
        } else {
            std::fprintf(stderr, "usage: %s [--rows N[,N...]]... [--runs R] [--data DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    QDir().mkpath(dataDir);

    AnswerOk messages(true);
    NoEnd end;
    adr::setMessageService(&messages);
    adr::setProgramEnd(&end);
    int rc = 0;
    if (firstKeyRun) {
        rc = firstKeyOnly(sizes.front(), dataDir, firstKeyRun == 2);
    } else if (startOnlyRun) {
        rc = startOnly(sizes.front(), dataDir);
    } else if (sizes.size() > 1) {
        // Each size in a process of its own.
        for (const long n : sizes) {
            QProcess p;
            p.setProgram(QCoreApplication::applicationFilePath());
            p.setArguments({QStringLiteral("--rows"), QString::number(n), QStringLiteral("--runs"),
                            QString::number(runs), QStringLiteral("--data"), dataDir});
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.setProcessEnvironment(startedNow());
            p.start();
            p.waitForFinished(-1);
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) rc = 1;
        }
    } else {
        cpu_set_t cpus;
        const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
        std::printf("list screen benchmark, %u hardware threads, %d usable by this process\n",
                    std::thread::hardware_concurrency(), usable);
        adr::initGlobals();
        ensureDatabase(sizeDir(dataDir, sizes.front()), sizes.front());
        runSize(sizes.front(), runs, dataDir);
    }
    adr::setMessageService(nullptr);
    adr::setProgramEnd(nullptr);
    return rc == 0 && messages.shown == 0 && !end.ended ? 0 : 1;
}
