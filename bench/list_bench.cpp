// The list screen at 10,000 to 1,000,000 entries: start-up to the first painted
// grid, name-search keystrokes, extractions and memory, each beside the same
// statements run straight on SQLite's C API.
//
//   list_bench [--rows N]... [--runs R] [--data DIR]
//
// Databases are generated once and kept under DIR (default: list-bench-data
// beside the executable, that is under the build directory).

#include <sqlite3.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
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

#include "app/globals.h"
#include "app/program_end.h"
#include "app/screens.h"
#include "app/start_main.h"
#include "bench_people.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_condition.h"
#include "screens/list/list_grid.h"
#include "screens/list/list_model.h"
#include "store/collation.h"
#include "store/connection.h"
#include "store/open_database.h"
#include "ui/fonts.h"
#include "ui/messages.h"
#include "ui/util_globals.h"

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

class Silent final : public adr::MessageService {
  public:
    adr::MsgAnswer show(const QString& text, const QString&, adr::MsgButtons) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++shown;
        return adr::MsgAnswer::Ok;
    }
    int shown = 0;
};

class NoEnd final : public adr::ProgramEnd {
  public:
    void end() override { ended = true; }
    bool ended = false;
};

// Paints what the change made dirty, the grid included, now.
void paintGrid() {
    adr::ADR_LIST_FORM()->grid()->viewport()->repaint();
    QApplication::processEvents();
}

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

// Types the first characters of names of the list, one keystroke at a time,
// and clears the box in between; each change is timed until the grid is painted.
std::vector<double> typeNames(long rows, int names, std::uint64_t seed, bool paint = true) {
    std::vector<double> times;
    std::mt19937_64 rng(seed);
    QLineEdit* text2 = box("Text2");
    text2->setFocus();
    for (int n = 0; n < names; ++n) {
        const QString name = person(rng() % static_cast<std::uint64_t>(rows)).name;
        for (int c = 0; c < std::min<qsizetype>(4, name.size()); ++c) {
            const auto t = Clock::now();
            typeKey(text2, name.mid(c, 1));
            if (paint) paintGrid();
            times.push_back(msSince(t));
        }
        for (int c = 0; c < 2; ++c) {
            const auto t = Clock::now();
            backspace(text2);
            if (paint) paintGrid();
            times.push_back(msSince(t));
        }
        text2->clear();
    }
    return times;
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

void runSize(long rows, int runs, const QString& dataDir) {
    const QString dir = QDir(dataDir).filePath(QString::number(rows));
    adr::initGlobals();
    ensureDatabase(dir, rows);
    QDir::setCurrent(dir);
    // The peak from here on: not the generation's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double fileMb = static_cast<double>(QFile(adr::DB_FILE).size()) / 1048576.0;
    std::vector<Row> table;

    // Start-up to the first painted grid.
    std::vector<double> startUp;
    double rssAfterStart = 0;
    for (int r = 0; r < runs; ++r) {
        adr::DISCARD_WINDOWS();
        QApplication::processEvents();
        const auto t = Clock::now();
        adr::START_MAIN();
        paintGrid();
        startUp.push_back(msSince(t));
        if (r == 0) rssAfterStart = residentMb();
    }
    adr::ListGrid* grid = adr::ADR_LIST_FORM()->grid();
    const int visible = std::max(1, grid->rowCapacity());

    Floor floor(adr::DB_FILE);
    std::vector<std::int64_t> list;
    std::vector<double> floorStart;
    for (int r = 0; r < runs; ++r) floorStart.push_back(floor.startUp(list, visible));
    table.push_back({"start-up to first painted grid", stats(startUp), stats(floorStart).p95, 500});

    // Name-search keystrokes over the whole list.
    const std::vector<double> keys = typeNames(rows, 40, 7);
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
    table.push_back(
        {"name-search keystroke", stats(keys), stats(floorKeys).p95, rows >= 1000000 ? 16.0 : 5.0});
    table.push_back(
        {"  the same, search only (no painting)", stats(typeNames(rows, 40, 7, false)), -1, -1});
    table.push_back({"  (two COUNT statements per keystroke)", stats(literalKeys), -1, -1});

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
    const std::vector<double> keysIn = typeNames(rows, 40, 11);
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
                     stats(keysIn), stats(floorIn).p95, rows >= 1000000 ? 16.0 : 5.0});

    table.push_back(
        {"resident memory after start-up", {rssAfterStart, rssAfterStart}, -1, 150, "MB"});
    table.push_back({"resident memory at end / peak (+bench data)",
                     {residentMb(), residentMb("VmHWM:")},
                     -1,
                     -1,
                     "MB"});
    printTable(rows, fileMb, table);
    std::printf(
        "(%d start-ups, %zu keystrokes, %zu + %zu extractions; rows on view %d; floor = same "
        "statements "
        "on the C API, one thread)\n",
        runs, keys.size(), ex1.size(), ex3.size(), visible);
    adr::DISCARD_WINDOWS();
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(adr::defaultScreenFont());

    std::vector<long> sizes;
    int runs = 7;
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
        } else {
            std::fprintf(stderr, "usage: %s [--rows N[,N...]]... [--runs R] [--data DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    QDir().mkpath(dataDir);

    Silent messages;
    NoEnd end;
    adr::setMessageService(&messages);
    adr::setProgramEnd(&end);
    std::printf("list screen benchmark, %u hardware threads\n",
                std::thread::hardware_concurrency());
    for (const long n : sizes) runSize(n, runs, dataDir);
    adr::setMessageService(nullptr);
    adr::setProgramEnd(nullptr);
    return messages.shown == 0 && !end.ended ? 0 : 1;
}
