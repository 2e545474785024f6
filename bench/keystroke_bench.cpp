// Where a typed character's time goes in the list screen: the name search
// (the key event up to the grid's new current row) apart from the paint that
// follows, each in wall time and in this thread's CPU time (which a busy
// machine does not inflate), beside a repaint of the unchanged grid.
//
//   keystroke_bench --data DIR [--size WxH] [--names N] [--repaints R] [--seed S] [--in-place]
//
// DIR holds a data file (list_bench generates them, e.g. under
// build/bench/list-bench-data/1000000). Names to type are those of random rows
// of the file; each of the first four characters of a name is typed in turn,
// then the box is cleared.

#include <sqlite3.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "app/main_window.h"
#include "app/screens.h"
#include "app/start_main.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/util_globals.h"
#include "bench_common.h"
#include "screens/list/adr_list.h"
#include "screens/list/cell_painter.h"
#include "screens/list/list_grid.h"
#include "store/list/person_list.h"
#include "ui/fonts.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change to the system time during a run cannot distort a figure; the
// result keeps fractions of a millisecond.
double wallMs(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The zero point of this clock is of no use by itself: callers subtract two readings taken on the
// same thread. Work handed to another thread shows in the wall time but not here. A reading of 2 s
// and 500000 ns gives 2000 + 0.5 = 2000.5 ms.
double cpuNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Names of random rows, read straight from the file.
QStringList randomNames(const QString& file, int count, std::uint64_t seed) {
    sqlite3* db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return out;
    sqlite3_stmt* max = nullptr;
    // An empty table still yields one row, holding NULL, which reads as 0; top then stays 0 and
    // the loop below draws nothing.
    sqlite3_prepare_v2(db, "SELECT max(rowid) FROM \"個人2\"", -1, &max, nullptr);
    std::int64_t top = 0;
    if (sqlite3_step(max) == SQLITE_ROW) top = sqlite3_column_int64(max, 0);
    sqlite3_finalize(max);
    sqlite3_stmt* s = nullptr;
    // With >= rather than =, a number that falls in a gap left by deleted rows still finds a row.
    sqlite3_prepare_v2(db, "SELECT 名前 FROM \"個人2\" WHERE rowid >= ? LIMIT 1", -1, &s, nullptr);
    // The same seed on the same file draws the same names, so runs can be compared.
    std::mt19937_64 rng(seed);
    while (top > 0 && out.size() < count) {
        // Draws lie in 0 to top - 1, so the row with rowid top always satisfies the condition.
        // Names may repeat.
        sqlite3_bind_int64(s, 1,
                           static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(top)));
        if (sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        // The statement must be reset before it can be bound again. The name has been copied into
        // a QString by then, as SQLite's text pointer does not outlive the reset.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// sendEvent delivers at once and returns after the handlers have run, which lets main time the
// search by timing this call. Updates they merely schedule are left for the event loop.
void typeKey(QWidget* box, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

void print(const char* what, const std::vector<double>& wall, const std::vector<double>& cpu) {
    const Stats w = stats(wall), c = stats(cpu);
    std::printf("%-34s wall median %7.2f p95 %7.2f | cpu median %7.2f p95 %7.2f ms\n", what,
                w.median, w.p95, c.median, c.p95);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which picks its platform plugin when constructed; a
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(adr::defaultScreenFont());
    QString dataDir;
    // An empty size means that the window is not resized.
    QSize size(0, 0);
    int names = 200;
    int repaints = 60;
    std::uint64_t seed = 7;
    const QStringList args = QCoreApplication::arguments();
    // --in-place: every cell drawn straight onto the grid, as before the images.
    const bool inPlace = args.contains(QStringLiteral("--in-place"));
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        // This option takes no value, so the index steps back to keep the pairs aligned: with
        // "--in-place --data DIR", i goes from 1 to 0 and the next round reads --data at 2. As the
        // last argument it never reaches the loop, which is why contains() looks for it above.
        if (args[i] == QLatin1String("--in-place")) --i;
        if (args[i] == QLatin1String("--data")) {
            dataDir = QDir(args[i + 1]).absolutePath();
        } else if (args[i] == QLatin1String("--size")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (args[i] == QLatin1String("--names")) {
            // Text that is no number converts to 0 and is raised to 1.
            names = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--repaints")) {
            repaints = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--seed")) {
            seed = args[i + 1].toULongLong();
        }
    }
    if (dataDir.isEmpty()) {
        std::fprintf(stderr,
                     "usage: %s --data DIR [--size WxH] [--names N] [--repaints R] [--seed S] "
                     "[--in-place]\n",
                     argv[0]);
        return 2;
    }
    AnswerOk messages(true);
    NoEnd end;
    adr::setMessageService(&messages);
    adr::setProgramEnd(&end);
    adr::initGlobals();
    QDir::setCurrent(dataDir);
    const QStringList typed = randomNames(QDir(dataDir).filePath(adr::DB_FILE), names, seed);
    adr::START_MAIN();
    QApplication::processEvents();
    adr::AdrList* screen = adr::ADR_LIST_FORM();
    adr::PersonList& list = screen->personList();
    // Asking for the last row makes the list read itself in to the end, so that no timed keystroke
    // pays for it.
    if (list.size() > 0) list.rowidAt(list.size() - 1);
    if (!size.isEmpty()) adr::ADR_MAIN_FORM()->resize(size);
    QApplication::processEvents();
    QApplication::processEvents();
    adr::ListGrid* grid = screen->grid();
    if (auto* cells = qobject_cast<adr::CellPainter*>(grid->itemDelegate()))
        cells->setImagesEnabled(!inPlace);
    // Paints once in the chosen mode before timing starts, so the first typed character is not
    // charged with this full paint.
    grid->viewport()->repaint();

    auto* box = qobject_cast<QLineEdit*>(screen->control(QStringLiteral("Text2")));
    box->setFocus();
    std::vector<double> searchWall, searchCpu, paintWall, paintCpu, allWall, allCpu;
    QSet<char32_t> shownChars;
    // Collects the distinct characters of the rows on view, stopping at the model's last row when
    // fewer rows remain than fit. UTF-32 makes a character outside the basic plane count once, not
    // as two surrogates.
    const auto noteShown = [&] {
        const int top = grid->topRow();
        for (int r = top; r < std::min<int>(top + grid->rowCapacity(), grid->model()->rowCount());
             ++r)
            for (int c = 0; c < 3; ++c)
                for (char32_t ch : grid->model()->index(r, c).data().toString().toUcs4())
                    shownChars.insert(ch);
    };
    for (const QString& name : typed) {
        // The box is not cleared between characters, so the search text grows: 山, 山田, 山田太, 山田太郎. A
        // shorter name gives fewer samples.
        for (int c = 0; c < std::min<qsizetype>(4, name.size()); ++c) {
            const auto t = Clock::now();
            const double cpu = cpuNowMs();
            typeKey(box, name.mid(c, 1));
            // Read before the event loop runs: up to here only the key handlers have worked, and
            // the scheduled paint is still pending.
            const double sw = wallMs(t), sc = cpuNowMs() - cpu;
            QApplication::processEvents();
            const double aw = wallMs(t), ac = cpuNowMs() - cpu;
            searchWall.push_back(sw);
            searchCpu.push_back(sc);
            // Both readings start from the same moment, so the paint is the remainder: 3.0 ms in
            // all with 0.8 ms of search leaves 2.2 ms. Anything else the event loop handled in
            // that pass is included.
            paintWall.push_back(aw - sw);
            paintCpu.push_back(ac - sc);
            allWall.push_back(aw);
            allCpu.push_back(ac);
            // Comes after both readings, so its walk through the model is not timed.
            noteShown();
        }
        // Clearing and its repaint stay outside the timings, and the next name starts from an
        // empty box.
        box->clear();
        QApplication::processEvents();
    }
    std::vector<double> floorWall, floorCpu;
    for (int i = 0; i < repaints; ++i) {
        const auto t = Clock::now();
        const double cpu = cpuNowMs();
        // repaint() paints the whole viewport immediately, without waiting for the event loop.
        grid->viewport()->repaint();
        floorWall.push_back(wallMs(t));
        floorCpu.push_back(cpuNowMs() - cpu);
    }
    std::printf(
        "grid %dx%d, %d rows on view, %lld rows, %zu typed characters, "
        "%lld distinct characters shown\n",
        grid->width(), grid->height(), grid->rowCapacity(), static_cast<long long>(list.size()),
        allWall.size(), static_cast<long long>(shownChars.size()));
    // Medians and percentiles are taken separately for each series, so the search and paint lines
    // need not add up to this one.
    print("typed character", allWall, allCpu);
    print("  name search (key event)", searchWall, searchCpu);
    print("  paint", paintWall, paintCpu);
    print("repaint of the unchanged grid", floorWall, floorCpu);
    if (const auto* cells = qobject_cast<const adr::CellPainter*>(grid->itemDelegate()))
        std::printf("cells with text drawn in place rather than from an image: %ld\n",
                    cells->directPaints());
    // The windows must go while the QApplication still exists.
    adr::DISCARD_WINDOWS();
    // Both services are locals of main, so the program's pointers to them are withdrawn before
    // they are destroyed.
    adr::setMessageService(nullptr);
    adr::setProgramEnd(nullptr);
    return 0;
}
