// Times the entry screen in a real program (offscreen): opening an entry until
// it is painted, and storing it until the rebuilt list is painted, for memos of
// several sizes in a table of N entries. The floor is the same statements
// straight on SQLite's C API. Usage: entry_bench [N] (default 100000).
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "app/screens.h"
#include "app/start_main.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/util_globals.h"
#include "bench_common.h"
#include "screens/entry/adr_ment.h"
#include "store/collation.h"
#include "store/connection.h"
#include "ui/fonts.h"

namespace {

using namespace adr;

// Both values are in milliseconds.
struct Figures {
    double median, p95;
};

// Sorts its own copy and takes the run at the rounded position q * (n - 1), without averaging. Of
// 25 runs the median is index 12 and the p95 index 23, the second highest; of 7 runs they are
// indexes 3 and 6. At least one run is required, because size() - 1 would wrap around on an empty
// vector.
Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1,
                           static_cast<size_t>(q * static_cast<double>(ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95)};
}

// Appends whole lines until their UTF-8 size reaches `bytes`, so the result may exceed it by less
// than one line. The first lines take 61 bytes each, so a request for 100 gives two lines, 122
// bytes. The size is counted in UTF-8 and not by QString's length, since most of these characters
// take three bytes.
QString memoOf(qsizetype bytes) {
    QString memo;
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        const QString line =
            QStringLiteral("東京都港区芝公園%1丁目 ｻﾝﾌﾟﾙﾋﾞﾙ %2F\r\n").arg(i % 9 + 1).arg(i % 40);
        memo += line;
        size += line.toUtf8().size();
    }
    return memo;
}

// Handles the queued events first, so pending layout and updates are done, then renders the whole
// main window into a pixmap. The grab makes the painting happen before the call returns, so it
// falls inside the measured time.
void paint() {
    QApplication::processEvents();
    ADR_MAIN_FORM()->grab();
}

// Searches the subwindows by widget type and gives null when there is none. The timing loop uses
// it both to reach the opened screen and to see whether a store has closed it.
AdrMent* openEntryScreen() {
    for (QMdiSubWindow* sub : ADR_MAIN_FORM()->mdiArea()->subWindowList())
        if (auto* s = qobject_cast<AdrMent*>(sub->widget())) return s;
    return nullptr;
}

// The floor of a store: the existence test and the overwrite in one transaction, on a fresh
// connection.
double floorStore(const QString& name, const QString& memo) {
    // The clock covers opening and closing the connection as well as the statements.
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2("ADO_個人.MDB", &db, SQLITE_OPEN_READWRITE, nullptr);
    // The name index is in the Japanese order; without the collation it could not be used.
    registerJapanese(db);
    // Takes the write lock at the start, so no other writer can come between the existence test
    // and the overwrite.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const QByteArray n = name.toUtf8(), m = memo.toUtf8();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM \"個人2\" WHERE 名前 = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    // The count itself is not read; the step is there for the work it costs.
    sqlite3_step(s);
    sqlite3_finalize(s);
    // Besides being timed, this puts the generated memo back, without the x that the edited store
    // appended, so the memo does not grow from round to round.
    sqlite3_prepare_v2(db, "UPDATE \"個人2\" SET 電話 = '1', 内容 = ?2 WHERE 名前 = ?1", -1, &s,
                       nullptr);
    sqlite3_bind_text(s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, m.constData(), static_cast<int>(m.size()), SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ms(t);
}

// The read of the load step, on a fresh connection.
double floorRead(const QString& name) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2("ADO_個人.MDB", &db, SQLITE_OPEN_READWRITE, nullptr);
    registerJapanese(db);
    const QByteArray n = name.toUtf8();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT 名前,電話,内容 FROM \"個人2\" WHERE 名前 = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    // Decoding the memo into a QString belongs to the floor, since a screen needs the text in that
    // form.
    if (sqlite3_step(s) == SQLITE_ROW) {
        const QString memo = QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), sqlite3_column_bytes(s, 2));
        if (memo.isEmpty()) std::fprintf(stderr, "no memo read\n");
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ms(t);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which chooses its platform when it is constructed. A
    // platform set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(defaultScreenFont());
    // Text that is not a number gives 0 from atoi and is raised to 1.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    // Set before the program starts, because the database is opened by a relative name. The
    // temporary directory is removed when main returns.
    QDir::setCurrent(dir.path());
    AnswerOk answers;
    NoEnd noEnd;
    // Installed before START_MAIN, so a message during the start is answered at once and does not
    // wait for a click, and its text is there for the error line below.
    setMessageService(&answers);
    setProgramEnd(&noEnd);
    START_MAIN();
    if (!ADR_MAIN_FORM()) {
        std::fprintf(stderr, "the program did not start: %s\n", qPrintable(answers.last));
        return 1;
    }

    // Sizes in bytes: 100, 10 KiB, 100 KiB and 1 MiB.
    const qsizetype sizes[] = {100, 10 << 10, 100 << 10, 1 << 20};
    {
        // The inner scope ends the transaction and closes this connection before any timing. One
        // transaction for all rows avoids a commit per insert.
        Connection db = Connection::open(DB_CONNECT);
        Transaction t(db);
        for (int i = 0; i < n; ++i)
            db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                       {QStringLiteral("ﾒｲﾎﾞ%1").arg(i, 7, 10, QLatin1Char('0')),
                        QStringLiteral("03-0000-0000"), QStringLiteral("東京都港区芝公園1丁目")});
        for (const qsizetype size : sizes)
            db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                       {QStringLiteral("ﾒﾓ%1").arg(size), QStringLiteral("03"), memoOf(size)});
        t.commit();
    }

    std::printf("entry screen, %d entries (+%zu with big memos), offscreen\n", n, std::size(sizes));
    std::printf("%-10s %-34s %9s %9s %12s %7s\n", "memo", "operation", "median ms", "p95 ms",
                "floor med ms", "ratio");
    for (const qsizetype size : sizes) {
        const QString name = QStringLiteral("ﾒﾓ%1").arg(size);
        // The largest memo gets 7 rounds and the others 25, to limit the total time.
        const int reps = size >= (1 << 20) ? 7 : 25;
        std::vector<double> open, storeUnedited, storeEdited, floor, readFloor, rebuild;
        for (int r = 0; r < reps; ++r) {
            // Each round opens and stores the same entry twice, first untouched and then edited,
            // so both kinds of store are spread over the same stretch of time.
            for (const bool edit : {false, true}) {
                QElapsedTimer t;
                t.start();
                // The name reaches the entry screen through this global, so it has to be set
                // before the screen is shown.
                SELECTED_NAME = name;
                SHOW_ADR_MENT();
                AdrMent* s = openEntryScreen();
                paint();
                // Only the unedited pass records its opening, which gives one value per round.
                if (!edit) open.push_back(ms(t));
                if (edit) {
                    auto* memo = qobject_cast<QPlainTextEdit*>(s->control(QStringLiteral("Text3")));
                    // The x goes at the end, so the edited text differs from the stored memo by
                    // one character.
                    memo->moveCursor(QTextCursor::End);
                    memo->insertPlainText(QStringLiteral("x"));
                }
                // Restarting here keeps both the opening and the typing out of the store's time.
                t.restart();
                qobject_cast<QPushButton*>(s->control(QStringLiteral("Command2")))->click();
                paint();
                // Objects released with deleteLater wait for an event that processEvents does not
                // deliver here, so it is sent by hand. This puts the destruction of closed windows
                // inside the measured time and lets the check below see the true state.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                (edit ? storeEdited : storeUnedited).push_back(ms(t));
                // A successful store closes the entry screen; one that is still open counts as a
                // failure and ends the run.
                if (openEntryScreen()) {
                    std::fprintf(stderr, "store failed: %s\n", qPrintable(answers.last));
                    return 1;
                }
            }
            {
                // The part of a store that is the list's: its rebuild at the stored name.
                QElapsedTimer t;
                t.start();
                // The list takes the name to jump to from these globals, so they are set before it
                // is shown again.
                JUMP_NAME = name;
                JUMP_PENDING = 1;
                UNLOAD_ADR_LIST();
                SHOW_ADR_LIST();
                paint();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                rebuild.push_back(ms(t));
            }
            const QString memo = memoOf(size);
            floor.push_back(floorStore(name, memo));
            readFloor.push_back(floorRead(name));
        }
        const auto row = [&](const char* what, const std::vector<double>& ms,
                             const std::vector<double>* floorMs) {
            // The ratio divides the median by the floor's median: 30 ms over a floor of 2 ms
            // prints 15.0. A null floor leaves both columns blank.
            const Figures f = figures(ms);
            const Figures fl = floorMs ? figures(*floorMs) : Figures{0, 0};
            if (floorMs)
                std::printf("%-10lld %-34s %9.2f %9.2f %12.3f %7.1f\n",
                            static_cast<long long>(size), what, f.median, f.p95, fl.median,
                            f.median / fl.median);
            else
                std::printf("%-10lld %-34s %9.2f %9.2f %12s %7s\n", static_cast<long long>(size),
                            what, f.median, f.p95, "", "");
        };
        // Opening is set against the single read. Both kinds of store share the write floor, which
        // includes no list rebuild, and the rebuild has a row of its own.
        row("open until painted", open, &readFloor);
        row("store unedited until list painted", storeUnedited, &floor);
        row("store edited until list painted", storeEdited, &floor);
        row("of which: list rebuilt and painted", rebuild, nullptr);
    }
    // The windows go first, while the application and both services still exist. The service
    // pointers are then cleared, because they refer to locals of main.
    DISCARD_WINDOWS();
    setMessageService(nullptr);
    setProgramEnd(nullptr);
    return 0;
}
