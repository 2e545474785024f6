// Export and import of a large person table as vCard and CSV: the time of each
// and the peak resident memory of the process after it.
//   exchange_bench [entries]   (100000 by default)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#include "base/globals.h"
#include "bench_common.h"
#include "exchange/export_file.h"
#include "exchange/import_file.h"
#include "store/connection.h"
#include "store/open_database.h"
#include "store/person_batch.h"

using namespace adr;

namespace {

// Draws 3 to 8 characters, each from the kanji in one case out of four and otherwise from the
// kana, then appends i. Neither alphabet contains digits, so the number at the end makes each name
// unique.
QString randomName(std::mt19937& rng, int i) {
    static const QString kana = QStringLiteral(
        "あいうえおかがきぎくぐけげこごさざしじすずせぜそぞたちつてとなにぬねのはばぱひびぴふぶぷへ"
        "アイウエオカキクケコサシスセソタチツテトナニヌネノｱｲｳｴｵｶｷｸｹｺ");
    static const QString kanji = QStringLiteral("田中山川佐藤鈴木高橋伊渡辺小林加吉松井森");
    QString name;
    const int n = 3 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) {
        const QString& from = (rng() % 4 == 0) ? kanji : kana;
        name += from[static_cast<qsizetype>(rng() % from.size())];
    }
    return name + QString::number(i);
}

// On Linux ru_maxrss is in KiB and is the peak over the whole life of the process. It never falls,
// so a later step shows a higher figure only if it needs more than all the steps before it.
long peakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void emptyTable() {
    Connection db = Connection::open(DB_CONNECT);
    db.execute(QStringLiteral("DELETE FROM 個人2"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initGlobals();
    createDatabaseFile(DB_FILE);
    // Clears whatever the new file already holds, so the table has exactly the rows inserted
    // below.
    emptyTable();

    {
        // The fixed seed gives the same names on each run.
        std::mt19937 rng(2026);
        Connection db = Connection::open(DB_CONNECT);
        Transaction tx(db);
        PersonBatch batch(db);
        // The memo holds a line break, a comma, double quotes and half-width kana, so each row
        // makes both formats do their quoting or escaping.
        for (int i = 0; i < rows; ++i)
            batch.insert(randomName(rng, i), QStringLiteral("03-1234-5678"),
                         QStringLiteral("東京都千代田区ｶﾞｰﾃﾞﾝ1-2-3\r\nポスト前, \"角\""));
        tx.commit();
    }
    std::printf("entries: %d, peak RSS after filling: %ld KiB\n", rows, peakRssKiB());

    // The CSV import refills the table that was emptied after its export, and the vCard export
    // then reads those imported rows.
    for (const ExchangeFormat format : {ExchangeFormat::Csv, ExchangeFormat::VCard}) {
        const char* label = format == ExchangeFormat::Csv ? "csv" : "vcard";
        const QString file = dir.filePath(format == ExchangeFormat::Csv ? "out.csv" : "out.vcf");
        QElapsedTimer t;
        t.start();
        qint64 written = 0;
        {
            // The inner scope closes the connection before the time is read, so closing it counts
            // as part of the export.
            Connection db = Connection::open(DB_CONNECT);
            written = exportPersons(db, file, ExportOptions{format, true});
        }
        std::printf("%-5s export: %8.1f ms  %lld entries  %lld bytes  peak RSS %ld KiB\n", label,
                    ms(t), static_cast<long long>(written),
                    static_cast<long long>(QFileInfo(file).size()), peakRssKiB());
        emptyTable();
        // Starts the clock afresh, so emptying the table is not counted in the import.
        t.start();
        ImportResult r;
        {
            Connection db = Connection::open(DB_CONNECT);
            ImportOptions o;
            o.format = format;
            r = importPersons(db, file, o);
        }
        std::printf("%-5s import: %8.1f ms  %lld added  peak RSS %ld KiB\n", label, ms(t),
                    static_cast<long long>(r.added), peakRssKiB());
    }
    return 0;
}
