// Figures for the database layer and the text routines on a large person table:
// filling it through the Japanese unique index, the name order, the word match
// of the extraction, the rebuild after a collator change, and the byte counts.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#include "base/globals.h"
#include "bench_common.h"
#include "store/collation.h"
#include "store/connection.h"
#include "store/open_database.h"
#include "ui/text_utils.h"

using namespace adr;

namespace {

// Draws 3 to 8 characters, each from the kanji list about one time in four. Every character in
// both lists is a single UTF-16 unit, so indexing cannot split one.
QString randomName(std::mt19937& rng) {
    static const QString kana = QStringLiteral(
        "あいうえおかがきぎくぐけげこごさざしじすずせぜそぞたちつてとなにぬねのはばぱひびぴふぶぷへ"
        "べぺほ"
        "ぼぽまみむめもやゆよらりるれろわをんアイウエオカキクケコサシスセソタチツテトナニヌネノｱｲｳｴ"
        "ｵｶｷｸｹｺ");
    static const QString kanji = QStringLiteral("田中山川佐藤鈴木高橋伊渡辺小林加吉松井森");
    QString name;
    const int n = 3 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
        const QString& from = (rng() % 4 == 0) ? kanji : kana;
        name += from[static_cast<qsizetype>(rng() % from.size())];
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    // The folder is entered before the globals are set and the file is created, which keeps the
    // data file in the temporary folder.
    QDir::setCurrent(dir.path());
    initGlobals();
    createDatabaseFile(DB_FILE);

    // A fixed seed gives the same names on every run, so figures can be compared.
    std::mt19937 rng(2024);
    QElapsedTimer t;
    {
        Connection db = Connection::open(DB_CONNECT);
        t.start();
        // One transaction spans all rows; without it SQLite would commit each insert separately
        // and the figure would mostly show disk syncs.
        Transaction tx(db);
        for (int i = 0; i < rows; ++i) {
            // The row number ends each name, so repeated random names still differ. A name the
            // index nevertheless counts as a duplicate is skipped without an error.
            db.execute(
                QStringLiteral("INSERT OR IGNORE INTO 個人2 ( 名前,電話,内容 ) VALUES ( ?,?,? );"),
                {randomName(rng) + QString::number(i), QStringLiteral("03-1234-5678"),
                 QStringLiteral("東京都千代田区ｶﾞｰﾃﾞﾝ1-2-3 ポスト前")});
        }
        tx.commit();
        std::printf("insert %d rows through the unique name index: %.1f ms\n", rows, ms(t));
    }
    // Counted afresh because ignored duplicates can leave fewer rows than were asked for.
    const std::int64_t stored = [] {
        Connection db = Connection::open(DB_CONNECT);
        return db.scalar(QStringLiteral("SELECT count(*) FROM 個人2")).toLongLong();
    }();

    struct Query {
        const char* what;
        const char* sql;
        QVariantList params;
    };
    // The search words are in hiragana while the rows hold ｶﾞｰﾃﾞﾝ and ポスト, so a plain character
    // comparison would miss them in the 内容 column. Parameters are bound in the order of the
    // question marks.
    const Query queries[] = {
        {"open a connection", "SELECT 1", {}},
        {"GET_COUNT", "SELECT COUNT(*) AS CNT FROM 個人2 ;", {}},
        {"all rows in name order", "SELECT 名前,電話,内容 FROM 個人2 ORDER BY 名前", {}},
        {"rows before a name", "SELECT count(*) FROM 個人2 WHERE 名前 < ?", {QStringLiteral("た")}},
        {"first 30 rows from a name",
         "SELECT 名前 FROM 個人2 WHERE 名前 >= ? ORDER BY 名前 LIMIT 30",
         {QStringLiteral("た")}},
        {"word match on all three columns, one word",
         "SELECT count(*) FROM 個人2 WHERE JA_CONTAINS(名前, ?) OR JA_CONTAINS(電話, ?) OR "
         "JA_CONTAINS(内容, ?)",
         {QStringLiteral("がー"), QStringLiteral("がー"), QStringLiteral("がー")}},
        {"word match, two words joined by AND",
         "SELECT count(*) FROM 個人2 WHERE JA_CONTAINS(名前 || 電話 || 内容, ?) AND "
         "JA_CONTAINS(名前 || 電話 || 内容, ?)",
         {QStringLiteral("田"), QStringLiteral("ぽすと")}},
    };
    for (const Query& q : queries) {
        // Each time includes opening the connection; the first entry, SELECT 1, shows how much of
        // the others that is.
        t.start();
        Connection db = Connection::open(DB_CONNECT);
        ResultSet r = db.query(QString::fromUtf8(q.sql), q.params);
        // SQLite produces rows as they are fetched, so the query is read to its end. A count(*)
        // query reports 1 here, not the count.
        std::int64_t n = 0;
        while (r.next()) ++n;
        std::printf("%-45s %8.1f ms  (%lld result rows)\n", q.what, ms(t),
                    static_cast<long long>(n));
    }

    {
        Connection db = Connection::open(DB_CONNECT);
        // Changes the version stamp in the file so that the check below finds it out of date and
        // rebuilds. The connection ends with the block, before that check.
        db.execute(QStringLiteral("PRAGMA user_version = 1"));
    }
    t.start();
    checkDatabaseFile();
    std::printf("start-up check and index rebuild after a collator change (%lld rows): %.1f ms\n",
                static_cast<long long>(stored), ms(t));

    QStringList texts;
    // The texts are built before the timer starts, which keeps random generation out of both
    // figures below.
    for (int i = 0; i < 100000; ++i) texts << randomName(rng) + QStringLiteral("abc ｶﾞ|x");
    t.start();
    // The sum is printed, so the compiler cannot drop the calls being timed.
    std::int64_t bytes = 0;
    for (const QString& s : texts) bytes += LEN_BYTES(s) + MID_BYTES(s, 3, 4).size();
    std::printf("LEN_BYTES + MID_BYTES on 100000 texts: %.1f ms (%lld)\n", ms(t),
                static_cast<long long>(bytes));
    t.start();
    int a = 0;
    // Compares each text with its neighbour, the last one with the first, and counts the pairs
    // already in ascending order.
    for (int i = 0; i < 100000; ++i)
        a += compareJapanese(texts[i], texts[(i + 1) % texts.size()]) < 0;
    std::printf("compareJapanese x 100000: %.1f ms (%d)\n", ms(t), a);
    return 0;
}
