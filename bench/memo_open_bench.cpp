// Times opening the entry screen (offscreen) until it is painted, for memos of
// 100 KB, 1 MB and 16 MB (UTF-8 bytes): on one line of ASCII without spaces,
// on one line of Japanese address text, and in lines of that text with CR LF.
// Prints medians. Usage: memo_open_bench [runs] [largest KB] (default 5 runs,
// 3 at 16 MB; all sizes).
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
#include "store/connection.h"
#include "ui/fonts.h"

namespace {

using namespace adr;

// Takes its own copy so the caller's order is kept. An even count gives the upper of the two
// middle values: four runs yield index 2, the third smallest. The list must not be empty.
double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Repeats `piece` (and `lineEnd` after each) up to `bytes` of UTF-8.
QString memoOf(qsizetype bytes, const QString& piece, const QString& lineEnd) {
    // Sizes are counted in UTF-8 bytes, while QString counts UTF-16 units, so a Japanese memo has
    // far fewer characters than an ASCII one of equal size. Only whole pieces are added: 102400
    // bytes of a 10-byte piece make exactly 10240 repeats.
    const qsizetype step = (piece + lineEnd).toUtf8().size();
    QString memo;
    // UTF-8 never needs fewer bytes than UTF-16 needs units, so this is enough room for the whole
    // loop.
    memo.reserve(bytes);
    for (qsizetype size = 0; size + step <= bytes; size += step) memo += piece + lineEnd;
    return memo;
}

// Finds the screen by its type among the MDI windows; null when none is open.
AdrMent* openEntryScreen() {
    for (QMdiSubWindow* sub : ADR_MAIN_FORM()->mdiArea()->subWindowList())
        if (auto* s = qobject_cast<AdrMent*>(sub->widget())) return s;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform plugin when constructed, so this has to come first. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(defaultScreenFont());
    // Text that is not a number reads as 0 and is raised to 1, so median() gets at least one time.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const qsizetype largest = argc > 2 ? qsizetype{std::atoi(argv[2])} << 10 : qsizetype{16} << 20;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    AnswerOk answers;
    NoEnd noEnd;
    // Set before START_MAIN so that a message raised during start-up lands in `answers`, whose
    // last text explains a failed start.
    setMessageService(&answers);
    setProgramEnd(&noEnd);
    START_MAIN();
    if (!ADR_MAIN_FORM()) {
        std::fprintf(stderr, "the program did not start: %s\n", qPrintable(answers.last));
        return 1;
    }

    const struct {
        const char* label;
        QString piece, lineEnd;
    } kinds[] = {
        {"one line, ASCII", QStringLiteral("abcdefghij"), QString()},
        {"one line, Japanese", QStringLiteral("東京都港区芝公園1丁目ｻﾝﾌﾟﾙﾋﾞﾙ3F "), QString()},
        {"lines, Japanese", QStringLiteral("東京都港区芝公園1丁目 ｻﾝﾌﾟﾙﾋﾞﾙ 3F"),
         QStringLiteral("\r\n")},
    };
    const qsizetype sizes[] = {100 << 10, 1 << 20, 16 << 20};

    std::printf(
        "opening the entry screen until painted, offscreen; median of %d runs (3 at 16 MB)\n",
        runs);
    std::printf("%-20s %8s %12s %10s %12s\n", "memo", "size", "characters", "median ms",
                "ms per MB");
    for (const auto& kind : kinds) {
        for (const qsizetype size : sizes) {
            if (size > largest) continue;
            const QString memo = memoOf(size, kind.piece, kind.lineEnd);
            const QString name = QStringLiteral("ﾒﾓ");
            {
                // The old row goes first, so the name stands for this memo alone. The block ends
                // the connection before timing starts.
                Connection db = Connection::open(DB_CONNECT);
                db.execute(QStringLiteral("DELETE FROM 個人2 WHERE 名前 = ?"), {name});
                db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                           {name, QStringLiteral("03"), memo});
            }
            std::vector<double> ms;
            const int n = size >= (16 << 20) ? std::min(runs, 3) : runs;
            for (int r = 0; r < n; ++r) {
                QElapsedTimer t;
                t.start();
                // SHOW_ADR_MENT takes no argument; the name is passed through this global and must
                // be set before the call.
                SELECTED_NAME = name;
                SHOW_ADR_MENT();
                AdrMent* s = openEntryScreen();
                QApplication::processEvents();
                // grab() renders the window at once into a pixmap, so painting falls inside the
                // measured time even with no display.
                ADR_MAIN_FORM()->grab();
                ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
                if (!s) {
                    std::fprintf(stderr, "the entry screen did not open\n");
                    return 1;
                }
                auto* box = qobject_cast<QPlainTextEdit*>(s->control(QStringLiteral("Text3")));
                // The document holds a CR LF as one block break, so its count is below
                // memo.size(). Half the size allows for that and still catches an empty or cut-off
                // box.
                if (!box || box->document()->characterCount() < memo.size() / 2) {
                    std::fprintf(stderr, "the memo was not shown\n");
                    return 1;
                }
                qobject_cast<QPushButton*>(s->control(QStringLiteral("Command1")))->click();
                QApplication::processEvents();
                // processEvents() leaves deleteLater() requests waiting, so they are carried out
                // here. Otherwise openEntryScreen() could find the previous run's screen.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            // The last column scales by size: 50 ms for 100 KB is 50 / 0.0977, or 512 ms per MB.
            const double m = median(ms);
            std::printf("%-20s %6lld KB %12lld %10.0f %12.0f\n", kind.label,
                        static_cast<long long>(size >> 10), static_cast<long long>(memo.size()), m,
                        m / (static_cast<double>(size) / (1 << 20)));
            std::fflush(stdout);
        }
    }
    // The windows go while both services are still in place; the services are locals of main and
    // are unset afterwards.
    DISCARD_WINDOWS();
    setMessageService(nullptr);
    setProgramEnd(nullptr);
    return 0;
}
