/*
 * Pins the name order from the bare comparison function up to the index in the database file. One
 * table of pairs drives both compareJapanese and the column comparisons, which holds the function
 * and SQLite to the same answers. The rebuild test damages the index through a raw connection with
 * a false collation, runs checkDatabaseFile, and looks at the result through another raw
 * connection. It uses raw connections so that the inspection itself cannot mend anything.
 */
#include "store/collation.h"

#include <sqlite3.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <random>

#include "base/globals.h"
#include "fixtures.h"
#include "store/connection.h"
#include "store/open_database.h"

namespace adr::test {
namespace {

// The person table of a new file, emptied of its starting rows.
class JapaneseOrder : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        createDatabase();
        sql(QStringLiteral("DELETE FROM 個人2"));
    }
    static void insert(const QStringList& names) {
        Connection db = Connection::open(DB_CONNECT);
        for (const QString& n : names)
            db.execute(QStringLiteral("INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( ?,'','' );"),
                       {n});
    }
};

struct Pair {
    const char* a;
    const char* b;
    int order;  // sign of a compared with b
};

// Width, case and kana kind do not count; voiced marks and everything else do.
const Pair kPairs[] = {
    {"あ", "ア", 0},           {"ア", "ｱ", 0},      {"あ", "ｱ", 0},
    {"あ", "い", -1},          {"ｱ", "い", -1},     {"か", "が", -1},
    {"ｶﾞ", "が", 0},           {"は", "ぱ", -1},    {"ば", "ぱ", -1},
    {"abc", "ＡＢＣ", 0},      {"ABC", "abc", 0},   {"abc", "あ", -1},
    {"ん", "亜", -1},          {"ｿ", "亜", -1},     {"ｺｼﾞﾝｶﾝﾘ", "こじんかんり", 0},
    {"ｺｼﾝｶﾝﾘ", "ｺｼﾞﾝｶﾝﾘ", -1}, {"きゃ", "きや", 0}, {"", "a", -1},
};

// Only the sign of a comparison counts, so it is reduced to -1, 0 or 1: for -7 this is 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareJapanese, FollowsTheNameOrder) {
    for (const Pair& p : kPairs) {
        const QString a = QString::fromUtf8(p.a), b = QString::fromUtf8(p.b);
        EXPECT_EQ(sign(compareJapanese(a, b)), p.order) << p.a << " vs " << p.b;
        // Swapping the operands has to flip the sign, and equal pairs have to stay 0. Sorting and
        // index searches rely on this symmetry.
        EXPECT_EQ(sign(compareJapanese(b, a)), -p.order) << p.b << " vs " << p.a;
    }
}

TEST_F(JapaneseOrder, ColumnComparisonsFollowTheNameOrder) {
    Connection db = Connection::open(DB_CONNECT);
    for (const Pair& p : kPairs) {
        const QString a = QString::fromUtf8(p.a), b = QString::fromUtf8(p.b);
        // The table holds one name at a time, so the single row read below is a. It also lets
        // names that recur in the pairs go in without breaking the unique index.
        db.execute(QStringLiteral("DELETE FROM 個人2"));
        db.execute(QStringLiteral("INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( ?,'','' );"), {a});
        // The column's own collation applies; no COLLATE in the statement.
        ResultSet r =
            db.query(QStringLiteral("SELECT 名前 = ?, 名前 < ?, 名前 > ? FROM 個人2"), {b, b, b});
        ASSERT_TRUE(r.next());
        // Exactly one of the three columns may be 1. For あ and い, whose order is -1, they read 0,
        // 1, 0.
        EXPECT_EQ(r.int64(0), p.order == 0 ? 1 : 0) << p.a << " = " << p.b;
        EXPECT_EQ(r.int64(1), p.order < 0 ? 1 : 0) << p.a << " < " << p.b;
        EXPECT_EQ(r.int64(2), p.order > 0 ? 1 : 0) << p.a << " > " << p.b;
    }
}

TEST_F(JapaneseOrder, OrderByNameSortsLatinThenKanaThenKanji) {
    const QStringList sorted = {"abc", "b", "あ", "ｲ", "う", "か", "が", "き", "漢"};
    QStringList shuffled = sorted;
    // A fixed seed makes the shuffle repeatable. The rows go in out of order so that insertion
    // order cannot pass for name order.
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    insert(shuffled);
    EXPECT_EQ(column(QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY 名前")), sorted);
    // The unique index serves the order and the lookups.
    EXPECT_EQ(column(QStringLiteral("SELECT 名前 FROM 個人2 WHERE 名前 >= 'ア' AND 名前 < 'カ' "
                                    "ORDER BY 名前")),
              QStringList({"あ", "ｲ", "う"}));
    // The three are abc, b and あ; ｲ equals い and so is not below it.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM 個人2 WHERE 名前 < 'い'")),
              QStringList({QStringLiteral("3")}));
}

// Builds the name index in an order the real collator disagrees with.
void corruptNameIndex(const QString& file, std::int64_t userVersion) {
    sqlite3* db = nullptr;
    // ASSERT_EQ needs a function that returns void, and a failure leaves only this function, not
    // the calling test.
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Byte order turned round: い sorts before あ, and where one text begins the other, the longer
    // comes first, since "a" against "ab" gives 2 - 1 = 1.
    auto reversed = [](void*, int la, const void* a, int lb, const void* b) {
        const int n = std::memcmp(a, b, static_cast<size_t>(std::min(la, lb)));
        return n != 0 ? -n : lb - la;
    };
    // Registered under the schema's own collation name and before the script runs, so the inserts
    // below file their index entries in the false order. The registration lasts only as long as
    // this connection.
    sqlite3_create_collation(db, COLLATION_NAME, SQLITE_UTF8, nullptr, reversed);
    // The stamp is a parameter because it decides whether the start-up check will rebuild the
    // index.
    const QByteArray script =
        QStringLiteral(
            "DELETE FROM 個人2;"
            "INSERT INTO 個人2 VALUES ('あ','',''),('い','',''),('う','',''),('か','','');"
            "PRAGMA user_version = %1;")
            .arg(userVersion)
            .toUtf8();
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, script.constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    // error stays null when the script succeeds, and sqlite3_free accepts null.
    sqlite3_free(error);
    sqlite3_close(db);
}

// integrity_check with the real collation, on a raw connection that repairs nothing.
QString integrity(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Has to come before the check, which compares neighbouring index keys through the collation.
    registerJapanese(db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    QStringList out;
    // A sound file gives the single row "ok"; otherwise there is a row for each problem found, and
    // they are joined into one text.
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out.join('\n');
}

TEST_F(JapaneseOrder, IndexIsRebuiltWhenTheCollatorVersionDiffers) {
    const QString file = path(QStringLiteral("ADO_個人.MDB"));
    // A new file already carries the version of the collator that built its index.
    EXPECT_EQ(column(QStringLiteral("PRAGMA user_version")),
              QStringList({QString::number(collatorVersion())}));

    // Same version: the index is trusted as it is (the damage stays visible).
    corruptNameIndex(file, collatorVersion());
    ASSERT_NE(integrity(file), QStringLiteral("ok"));
    checkDatabaseFile();
    ASSERT_NE(integrity(file), QStringLiteral("ok"));

    // Another version: the start-up check rebuilds it and stamps the version.
    corruptNameIndex(file, collatorVersion() ^ 0x5a5a);
    ASSERT_NE(integrity(file), QStringLiteral("ok"));
    { Connection db = Connection::open(DB_CONNECT); }
    ASSERT_NE(integrity(file), QStringLiteral("ok")) << "a plain connection writes nothing";
    checkDatabaseFile();
    {
        Connection db = Connection::open(DB_CONNECT);
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")),
                  QString::number(collatorVersion()));
        // This lookup descends the index by comparisons, so it depends on the entries being back
        // in the collator's order. It also finds う by its katakana form.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT 名前 FROM 個人2 WHERE 名前 = 'ウ'")),
                  QStringLiteral("う"));
    }
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    EXPECT_EQ(column(QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY 名前")),
              QStringList({"あ", "い", "う", "か"}));
}

}  // namespace
}  // namespace adr::test
