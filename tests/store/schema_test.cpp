#include "store/schema.h"

#include <QDir>
#include <QFile>

#include "app/open_database.h"
#include "base/globals.h"
#include "fixtures.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/open_database.h"

namespace adr::test {
namespace {

// A new database file made by the real start-up step, without the windows.
class NewDatabase : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        createDatabase();
    }

    // Inserts a person over a connection the way the screens reach the file.
    static void insertPerson(const QString& name) {
        // Each call opens its own connection and drops it on return. A refused insert leaves as a
        // DbError for the caller to catch.
        Connection db = Connection::open(DB_CONNECT);
        db.execute(QStringLiteral("INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( ?,'','' );"),
                   {name});
    }
};

bool allHalfWidthKatakana(const QString& s) {
    // The loop would accept an empty text, so it is refused here.
    if (s.isEmpty()) return false;
    // The range holds the half-width kana with their punctuation and sound marks. In ｼﾞ the mark
    // is a character of its own, U+FF9E, and passes; full-width シ, U+30B7, lies below the range
    // and fails.
    for (QChar c : s)
        if (c.unicode() < 0xFF61 || c.unicode() > 0xFF9F) return false;
    return true;
}

TEST_F(NewDatabase, HoldsExactlyTheThreeTablesAndTheUniqueNameIndex) {
    EXPECT_EQ(
        column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")),
        QStringList({QStringLiteral("個人2"), QStringLiteral("設定"), QStringLiteral("設定2")}));

    // Origin 'c' keeps indexes made by CREATE INDEX and leaves out those SQLite makes for
    // constraints. The part after the colon is the unique flag, so "名前:1" means unique.
    EXPECT_EQ(
        column(QStringLiteral("SELECT name || ':' || \"unique\" FROM pragma_index_list('個人2') "
                              "WHERE origin = 'c'")),
        QStringList({QStringLiteral("名前:1")}));
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM pragma_index_info('名前')")),
              QStringList({QStringLiteral("名前")}));
    // The index orders by the Japanese collation, not by bytes.
    EXPECT_EQ(column(QStringLiteral("SELECT coll FROM pragma_index_xinfo('名前') WHERE key = 1")),
              QStringList({QStringLiteral("JAPANESE")}));
}

TEST_F(NewDatabase, EveryColumnHasTextAffinity) {
    struct Table {
        const char* name;
        QStringList columns;
    };
    const Table tables[] = {
        {"個人2", {"名前", "電話", "内容"}},
        {"設定",
         {"PW", "画面背景", "ｶﾞｲﾀﾞﾝｽ", "ﾘｽﾄ背景", "ﾘｽﾄ文字", "入力背景", "入力文字", "ｵﾌﾟｼｮﾝ背景",
          "ｵﾌﾟｼｮﾝ文字", "収入ｸﾞﾗﾌ", "支出ｸﾞﾗﾌ"}},
        {"設定2", {"PW", "ﾀｲﾄﾙ", "S_LEFT", "S_TOP", "WIDTH", "HEIGHT", "SCHEDULE", "MES"}},
    };
    for (const Table& t : tables) {
        const QString table = QString::fromUtf8(t.name);
        EXPECT_EQ(column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)),
                  t.columns)
            << t.name;
        // DISTINCT folds equal types into one row, so a single column of another type would add a
        // second row and fail.
        EXPECT_EQ(
            column(QStringLiteral("SELECT DISTINCT type FROM pragma_table_info('%1')").arg(table)),
            QStringList({QStringLiteral("TEXT")}))
            << t.name;
    }
    // A memo of digits stays text: a numeric affinity would turn it into 7.
    sql(QStringLiteral("INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( 'x','007','007' )"));
    EXPECT_EQ(column(QStringLiteral("SELECT 電話 || '/' || 内容 || '/' || typeof(内容) FROM 個人2 "
                                    "WHERE 名前 = 'x'")),
              QStringList({QStringLiteral("007/007/text")}));
}

TEST_F(NewDatabase, PersonTableStartsWithSixIntroductoryRows) {
    Connection db = Connection::open(DB_CONNECT);
    ResultSet r = db.query(QStringLiteral("SELECT 名前,電話,内容,typeof(電話) FROM 個人2"));
    int rows = 0, emptyPhones = 0, contactPhones = 0;
    QStringList names;
    while (r.next()) {
        ++rows;
        const QString name = r.text(0);
        names << name;
        EXPECT_TRUE(allHalfWidthKatakana(name)) << name.toStdString();
        EXPECT_EQ(r.text(3), QStringLiteral("text")) << "a phone is the empty text, never Null";
        if (r.text(1).isEmpty())
            ++emptyPhones;
        else
            ++contactPhones;
        EXPECT_FALSE(r.text(2).isEmpty()) << name.toStdString();
        EXPECT_FALSE(r.text(2).contains(QLatin1Char('\n'))) << "memos are one line";
    }
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(emptyPhones, 5);
    EXPECT_EQ(contactPhones, 1);
    // Six names must remain after duplicates are removed, which shows that the starting rows
    // differ from one another.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 6);
}

TEST_F(NewDatabase, ColourTableStartsWithTheStartingColours) {
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM 設定")),
              QStringList({QStringLiteral("1")}));
    // In SQL, joining Null to a text with || gives Null, so one unset column would spoil the whole
    // line instead of passing unnoticed.
    EXPECT_EQ(
        column(QStringLiteral(
            "SELECT PW || ',' || 画面背景 || ',' || ｶﾞｲﾀﾞﾝｽ || ',' || ﾘｽﾄ背景 || ',' "
            "|| ﾘｽﾄ文字 || ',' || 入力背景 || ',' || 入力文字 || ',' || ｵﾌﾟｼｮﾝ背景 "
            "|| ',' || ｵﾌﾟｼｮﾝ文字 || ',' || 収入ｸﾞﾗﾌ || ',' || 支出ｸﾞﾗﾌ FROM 設定")),
        QStringList({QStringLiteral("PW,0,65535,0,16776960,0,16777215,0,16777215,65280,255")}));
}

TEST_F(NewDatabase, WindowTableStartsWithTheDefaultGeometryAndANullTitle) {
    Connection db = Connection::open(DB_CONNECT);
    ResultSet r = db.query(QStringLiteral(
        "SELECT PW,S_LEFT,S_TOP,WIDTH,HEIGHT,SCHEDULE,MES,ﾀｲﾄﾙ,typeof(MES) FROM 設定2"));
    ASSERT_TRUE(r.next());
    const QStringList values = {r.text(0), r.text(1), r.text(2), r.text(3),
                                r.text(4), r.text(5), r.text(6)};
    EXPECT_EQ(values, QStringList({"0", "0", "0", "9840", "7350", "0", ""}));
    // Asked with isNull, because this column must be truly Null, unlike MES, which holds an empty
    // text.
    EXPECT_TRUE(r.isNull(7)) << "ﾀｲﾄﾙ is not given by the starting row";
    EXPECT_EQ(r.text(8), QStringLiteral("text")) << "MES is the empty text, not Null";
    EXPECT_FALSE(r.next()) << "one row only";
}

TEST_F(NewDatabase, GetCountCountsTheRowsOfTheNamedTable) {
    EXPECT_EQ(GET_COUNT(PERSON_TABLE), 6);
    EXPECT_EQ(GET_COUNT(SETTING2_TABLE), 1);
    sql(QStringLiteral("DELETE FROM 個人2"));
    EXPECT_EQ(GET_COUNT(PERSON_TABLE), 0);
    // An unknown table is an error, never a count of 0, so a caller can tell it from an empty
    // table.
    EXPECT_THROW(GET_COUNT(QStringLiteral("無い表")), DbError);
}

TEST_F(NewDatabase, GetCountTakesAnyTableNameAsAName) {
    // The name is quoted as an identifier, never spliced into the statement.
    sql(QStringLiteral("CREATE TABLE \"a\"\" ; DROP TABLE 個人2 ; --\" ( x TEXT )"));
    // Inside a quoted identifier SQL writes a quote twice, so the table created above is really
    // named with one. GET_COUNT receives that plain name and must do the doubling itself.
    EXPECT_EQ(GET_COUNT(QStringLiteral("a\" ; DROP TABLE 個人2 ; --")), 0);
    // Six rows show that the DROP TABLE inside the name was never run.
    EXPECT_EQ(GET_COUNT(PERSON_TABLE), 6);
}

TEST_F(NewDatabase, ASecondRowWithAnEqualNameIsRefused) {
    // Equal in the name order (width, kana kind) is the same name; voiced marks differ.
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {
        {"ｺｼﾞﾝｶﾝﾘ", true},       // a starting row, as stored
        {"コジンカンリ", true},  // full-width katakana
        {"こじんかんり", true},  // hiragana
        {"ｺｼﾝｶﾝﾘ", false},       // without the voiced mark
    };
    // An accepted name is deleted again, so each case meets only the six starting rows and the
    // final count must be 6.
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        try {
            insertPerson(name);
            EXPECT_FALSE(c.refused) << c.name << " was stored";
            Connection db = Connection::open(DB_CONNECT);
            // BINARY limits the delete to the exact spelling just stored. Under the column's own
            // collation it would also match other spellings of an equal name.
            db.execute(QStringLiteral("DELETE FROM 個人2 WHERE 名前 = ? COLLATE BINARY"), {name});
        } catch (const DbError& e) {
            EXPECT_TRUE(c.refused) << c.name << ": " << e.what();
            EXPECT_TRUE(e.isUniqueViolation()) << e.what();
            EXPECT_EQ(e.reason(), QStringLiteral("同じ名前がすでに登録されています"));
        }
    }
    EXPECT_EQ(GET_COUNT(PERSON_TABLE), 6);
}

TEST_F(NewDatabase, HalfWidthAndFullWidthKatakanaAreOneName) {
    insertPerson(QStringLiteral("ア"));
    try {
        insertPerson(QStringLiteral("ｱ"));
        ADD_FAILURE() << "ｱ was stored beside ア";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.what();
    }
    // The search uses the same collation, so ｱ finds the row. The answer is ア, the spelling stored
    // first: the refused insert did not replace it.
    EXPECT_EQ(column(QStringLiteral("SELECT 名前 FROM 個人2 WHERE 名前 = 'ｱ'")),
              QStringList({QStringLiteral("ア")}));
}

TEST_F(NewDatabase, FileIsFoundWithoutRegardToCase) {
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("ADO_個人.MDB"))));
    ASSERT_TRUE(
        QFile::rename(path(QStringLiteral("ADO_個人.MDB")), path(QStringLiteral("ado_個人.mdb"))));
    // DB_CONNECT spells it "Ado_個人.mdb" and DB_FILE "ADO_個人.MDB".
    EXPECT_EQ(GET_COUNT(PERSON_TABLE), 6);
    // The opening step must accept the renamed file too. If it did not, it would take the data
    // file for missing and show a message.
    OPEN_DATABASE();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(ended.count, 0);
    // One name in the list shows that no second file was created beside the renamed one under
    // another spelling.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("ado_個人.mdb")}));
}

}  // namespace
}  // namespace adr::test
