/*
 * Creates the three tables with their starting rows, quotes identifiers and counts rows. The
 * CREATE_ functions work on the caller's connection and open no transaction, so the caller decides
 * whether the tables appear together. GET_COUNT opens a connection of its own and therefore does
 * not see rows another connection has yet to commit.
 */
#include "store/schema.h"

#include "base/globals.h"
#include "store/collation.h"
#include "store/connection.h"

namespace adr {

// Must spell the columns CREATE_SETTING_TABLE makes: checkDatabaseFile() looks for these names and
// refuses a settings table that lacks one.
const char* const COLOR_COLUMNS[10] = {"画面背景", "ｶﾞｲﾀﾞﾝｽ",  "ﾘｽﾄ背景",    "ﾘｽﾄ文字",
                                       "入力背景", "入力文字", "ｵﾌﾟｼｮﾝ背景", "ｵﾌﾟｼｮﾝ文字",
                                       "収入ｸﾞﾗﾌ", "支出ｸﾞﾗﾌ"};

namespace {

struct StartingRow {
    const char* name;
    const char* phone;
    const char* memo;
};

// Six entries that introduce the program and its screens.
constexpr StartingRow kStartingRows[] = {
    {"ｺｼﾞﾝｶﾝﾘ", "", "このプログラムは名前・電話・内容を一覧で管理します"},
    {"ｲﾁﾗﾝｶﾞﾒﾝ", "", "一覧画面では名前検索で行へ移動し、語句抽出で一覧を絞り込めます"},
    {"ﾆｭｳﾘｮｸｶﾞﾒﾝ", "", "一覧の左端をダブルクリックすると入力画面で登録・変更・削除ができます"},
    {"ﾊｲｼｮｸｶﾞﾒﾝ", "", "配色画面で各画面の色を選んで登録できます"},
    {"ﾍﾙﾌﾟ", "", "Shiftキーを押しながら項目を右クリックすると説明が表示されます"},
    {"ﾚﾝﾗｸｻｷ", "contact@example.com", "連絡先の記入例です"},
};

}  // namespace

QString ident(const QString& name) {
    QString quoted = name;
    // Inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void CREATE_PERSON_TABLE(Connection& db) {
    const QString pt = ident(PERSON_TABLE);
    // Every column is TEXT: a MEMO column would have numeric affinity and turn "007" into 7.
    db.execute(QStringLiteral("CREATE TABLE %1 ( 名前 TEXT COLLATE %2,電話 TEXT,内容 TEXT ) ;")
                   .arg(pt, QLatin1String(COLLATION_NAME)));
    // With the index made before the rows, a repeated starting name would fail at its own INSERT.
    createPersonNameIndex(db);
    for (const StartingRow& row : kStartingRows) {
        db.execute(QStringLiteral("INSERT INTO %1 ( 名前,電話,内容 ) VALUES ( ?,?,? );").arg(pt),
                   {QString::fromUtf8(row.name), QString::fromUtf8(row.phone),
                    QString::fromUtf8(row.memo)});
    }
}

void createPersonNameIndex(Connection& db) {
    // The index takes its collation from the column, so two spellings that the collator holds
    // equal cannot both be stored.
    db.execute(
        QStringLiteral("CREATE UNIQUE INDEX 名前 ON %1 ( 名前 ) ;").arg(ident(PERSON_TABLE)));
}

// Until the index is built again, repeated names are accepted and a look-up by name scans the
// table.
void dropPersonNameIndex(Connection& db) { db.execute(QStringLiteral("DROP INDEX 名前 ;")); }

void CREATE_SETTING_TABLE(Connection& db) {
    db.execute(QStringLiteral(
        "CREATE TABLE 設定 ( PW TEXT,画面背景 TEXT,ｶﾞｲﾀﾞﾝｽ TEXT,ﾘｽﾄ背景 TEXT,ﾘｽﾄ文字 TEXT,"
        "入力背景 TEXT,入力文字 TEXT,ｵﾌﾟｼｮﾝ背景 TEXT,ｵﾌﾟｼｮﾝ文字 TEXT,収入ｸﾞﾗﾌ TEXT,支出ｸﾞﾗﾌ TEXT ) "
        ";"));
    // The colours follow the column list as decimal text: ｶﾞｲﾀﾞﾝｽ gets 65535, 支出ｸﾞﾗﾌ gets 255.
    db.execute(QStringLiteral(
                   "INSERT INTO 設定 ( PW,画面背景,ｶﾞｲﾀﾞﾝｽ,ﾘｽﾄ背景,ﾘｽﾄ文字,入力背景,入力文字,"
                   "ｵﾌﾟｼｮﾝ背景,ｵﾌﾟｼｮﾝ文字,収入ｸﾞﾗﾌ,支出ｸﾞﾗﾌ ) VALUES ( ?,?,?,?,?,?,?,?,?,?,? );"),
               {QStringLiteral("PW"), QStringLiteral("0"), QStringLiteral("65535"),
                QStringLiteral("0"), QStringLiteral("16776960"), QStringLiteral("0"),
                QStringLiteral("16777215"), QStringLiteral("0"), QStringLiteral("16777215"),
                QStringLiteral("65280"), QStringLiteral("255")});
}

void CREATE_SETTING2_TABLE(Connection& db) {
    const QString st = ident(SETTING2_TABLE);
    db.execute(QStringLiteral("CREATE TABLE %1 ( PW TEXT,ﾀｲﾄﾙ TEXT,S_LEFT TEXT,S_TOP TEXT,"
                              "WIDTH TEXT,HEIGHT TEXT,SCHEDULE TEXT,MES TEXT ) ;")
                   .arg(st));
    // ﾀｲﾄﾙ is left out and so is NULL in the starting row.
    db.execute(QStringLiteral("INSERT INTO %1 ( PW,S_LEFT,S_TOP,WIDTH,HEIGHT,SCHEDULE,MES ) "
                              " VALUES ( ?,?,?,?,?,?,? );")
                   .arg(st),
               {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                QStringLiteral("9840"), QStringLiteral("7350"), QStringLiteral("0"), QString("")});
}

std::int64_t GET_COUNT(const QString& table) {
    Connection db = Connection::open(DB_CONNECT);
    ResultSet r = db.query(QStringLiteral("SELECT COUNT(*) AS CNT FROM %1 ;").arg(ident(table)));
    return r.next() ? r.int64(0) : 0;
}

}  // namespace adr
