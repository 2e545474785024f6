// The data file in Debian's sqlite3 shell and Python's sqlite3 module, with the
// collation extension loaded: the same order and the same unique names as the
// program, and no loading at all over an index built by another collator.

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

#include "base/globals.h"
#include "build_paths.h"
#include "fixtures.h"
#include "store/collation.h"
#include "store/connection.h"
#include "store/open_database.h"

namespace adr::test {
namespace {

// status keeps -1 when the program did not start, ran out of time or crashed, so 0 means a normal
// exit with code 0.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

// Blocks until the program ends, for at most 60 seconds once it has started. A failure to start or
// finish is reported in err, so it shows up in the message of the failed expectation.
Ran run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Ran r;
    if (!p.waitForStarted() || !p.waitForFinished(60000)) {
        r.err = QStringLiteral("could not run ") + program;
        return r;
    }
    // An exit code has a meaning only after a normal exit.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Trimming removes the newline after the last row, so that a test can compare the whole
    // output, as in "ok\n6".
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

const QString kExtension = QStringLiteral(ADR_COLLATION_EXTENSION);

// Gives each test a new database file and two ways to reach it: sqlite() runs the shell as a
// separate process, while the tests use sql(), column() and Connection for the program's side.
// Comparing the two is what shows that extension and program agree.
class SqliteShell : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        // A fatal failure in SetUp keeps the test body from running, so no test starts a shell
        // with an empty path.
        ASSERT_FALSE(shell.isEmpty()) << "the sqlite3 shell is not installed (scripts/setup.sh)";
        createDatabase();
        file = path(QStringLiteral("ADO_個人.MDB"));
    }
    // The shell on the file, with the extension loaded unless told otherwise.
    Ran sqlite(const QString& sql, bool load = true) const {
        // With -bail the shell stops at the first error, so later statements do not run and the
        // exit status is not 0.
        QStringList args = {QStringLiteral("-batch"), QStringLiteral("-bail")};
        // -cmd is carried out before the SQL argument, so the collation is known by the time a
        // statement needs the name index.
        if (load) args << QStringLiteral("-cmd") << QStringLiteral(".load ") + kExtension;
        // The shell takes the first plain argument as the database and the next as SQL, so the
        // file has to come before the statement.
        return run(shell, args << file << sql);
    }
    QString shell;
    QString file;
};

// The schema stores only the name of the collation. A plain shell can open the file, but it fails
// once it has to compare names to check the index.
TEST_F(SqliteShell, WithoutTheExtensionTheIndexCannotBeChecked) {
    const Ran r = sqlite(QStringLiteral("PRAGMA integrity_check;"), false);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no such collation sequence: JAPANESE")))
        << r.err.toStdString();
}

TEST_F(SqliteShell, IntegrityCheckAndCountPass) {
    const Ran r = sqlite(QStringLiteral("PRAGMA integrity_check; SELECT COUNT(*) FROM 個人2;"));
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The check prints one line and the count another; a new file holds six rows.
    EXPECT_EQ(r.out, QStringLiteral("ok\n6"));
}

// The names of the collation test, one of each class of equal names.
TEST_F(SqliteShell, OrdersNamesAsTheProgramDoes) {
    const QStringList names = {"abc", "b",  "ＢＢ", "あ",     "ｲ",      "う", "か",
                               "が",  "き", "きや", "は",     "ば",     "ぱ", "ん",
                               "ｿ",   "漢", "亜",   "ｺｼﾝｶﾝﾘ", "ｺｼﾞﾝｶﾝﾘ"};
    // The starting rows have to go first: ｺｼﾞﾝｶﾝﾘ is among them and in the list too, so inserting
    // it again would break the unique index.
    sql(QStringLiteral("DELETE FROM 個人2"));
    {
        // The block ends this connection before the shell opens the file.
        Connection db = Connection::open(DB_CONNECT);
        for (const QString& n : names)
            db.execute(QStringLiteral("INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( ?,'','' );"),
                       {n});
    }
    QStringList expected = names;
    // The expected order comes from compareJapanese alone, without SQLite. No two names are equal
    // under it, so there is just one sorted order and an unstable sort will do.
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return compareJapanese(a, b) < 0; });
    ASSERT_EQ(column(QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY 名前")), expected);
    // Latin before kana before kanji; voiced marks after the plain kana.
    ASSERT_LT(expected.indexOf("b"), expected.indexOf("あ"));
    ASSERT_LT(expected.indexOf("か"), expected.indexOf("が"));
    ASSERT_LT(expected.indexOf("ん"), expected.indexOf("亜"));

    const Ran byIndex = sqlite(QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY 名前;"));
    EXPECT_EQ(byIndex.status, 0) << byIndex.err.toStdString();
    EXPECT_EQ(byIndex.out.split('\n'), expected);
    // Sorted by the collation itself rather than walked along the index.
    const Ran sorted =
        sqlite(QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY 名前 || '' COLLATE JAPANESE;"));
    // Appending '' makes the sort key an expression that the name index does not hold, so SQLite
    // has to sort the rows by calling the collation.
    EXPECT_EQ(sorted.out.split('\n'), expected);
    const Ran range = sqlite(
        QStringLiteral("SELECT 名前 FROM 個人2 WHERE 名前 >= 'ア' AND 名前 < 'カ' ORDER BY 名前;"));
    // The bounds are full-width katakana, yet they find hiragana and half-width names. か equals
    // the upper bound カ and is left out by the <, and が sorts after it.
    EXPECT_EQ(range.out.split('\n'), QStringList({"あ", "ｲ", "う"}));
}

TEST_F(SqliteShell, RefusesANameEqualUnderTheCollation) {
    // "ｺｼﾞﾝｶﾝﾘ" is a starting row; these differ only in width, kana kind or case.
    for (const QString& alike : {QStringLiteral("コジンカンリ"), QStringLiteral("こじんかんり")}) {
        // The insert spells an existing name another way, so only an index that compares through
        // the collation can see the duplicate.
        const Ran r = sqlite(QStringLiteral("INSERT INTO 個人2 ( 名前,電話,内容 ) "
                                            "VALUES ( '%1','','' );")
                                 .arg(alike));
        EXPECT_NE(r.status, 0) << alike.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("UNIQUE constraint failed")))
            << r.err.toStdString();
    }
    // Renames one starting row to the name of another. Both have to be in the file: without a row
    // matching ﾚﾝﾗｸｻｷ the update would change nothing and succeed.
    const Ran update =
        sqlite(QStringLiteral("UPDATE 個人2 SET 名前 = 'へるぷ' WHERE 名前 = 'ﾚﾝﾗｸｻｷ';"));
    EXPECT_NE(update.status, 0);
    EXPECT_TRUE(update.err.contains(QStringLiteral("UNIQUE constraint failed")))
        << update.err.toStdString();

    // A new name written by the shell is where the program looks for it.
    const Ran insert = sqlite(QStringLiteral(
        "INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( 'ｱｲｳ','','' ); PRAGMA integrity_check;"));
    EXPECT_EQ(insert.status, 0) << insert.err.toStdString();
    EXPECT_EQ(insert.out, QStringLiteral("ok"));
    // Looking up あいう returns ｱｲｳ: the collation affects comparisons only, and the text stays as it
    // was written.
    EXPECT_EQ(column(QStringLiteral("SELECT 名前 FROM 個人2 WHERE 名前 = 'あいう'")),
              QStringList({"ｱｲｳ"}));
    // Six starting rows and the one accepted insert; the refused statements added nothing.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM 個人2")), QStringList({"7"}));
}

TEST_F(SqliteShell, RefusesToLoadOnAnotherCollatorVersion) {
    const std::int32_t otherVersion = collatorVersion() ^ 0x0100;
    const QString other = QString::number(otherVersion);
    // Writes a version as its four bytes, highest first, the form used in the extension's message.
    // The cast to unsigned keeps a set top bit from spreading in the shift, so the first part
    // stays within 0 to 255.
    const auto dotted = [](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        return QStringLiteral("%1.%2.%3.%4")
            .arg(u >> 24)
            .arg((u >> 16) & 0xff)
            .arg((u >> 8) & 0xff)
            .arg(u & 0xff);
    };
    // Stamps the file without the extension, which setting user_version does not need. The index
    // itself is not touched.
    ASSERT_EQ(sqlite(QStringLiteral("PRAGMA user_version = %1;").arg(other), false).status, 0);

    const Ran r = sqlite(QStringLiteral("INSERT INTO 個人2 ( 名前 ) VALUES ( 'ｱｲｳ' );"));
    EXPECT_NE(r.status, 0);
    // The message has to name both versions, first the one in the file and then the one of the
    // loaded collator.
    EXPECT_TRUE(r.err.contains(QStringLiteral("照合器の版 %1 で").arg(dotted(otherVersion))))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("照合器は版 %1 です").arg(dotted(collatorVersion()))))
        << r.err.toStdString();
    // The failed load stopped the shell before the INSERT, so the six starting rows are still all
    // there is.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM 個人2")), QStringList({"6"}));

    // The program's start rebuilds the index and stamps its version; then it loads.
    checkDatabaseFile();
    // Success here needs both results of the start-up check: a stamp that the extension accepts,
    // and an index in the collator's order.
    const Ran again = sqlite(QStringLiteral("PRAGMA integrity_check;"));
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, QStringLiteral("ok"));
}

TEST_F(SqliteShell, AnotherProgramsFileIsLeftToItsOwnVersion) {
    // Only files stamped with this program's id carry a collator version.
    const QString foreign = path(QStringLiteral("other.db"));
    // Calls run() directly because sqlite() is tied to the program's file. The extension is loaded
    // first; then the file is stamped with 7 and the collation has to work all the same.
    const Ran r =
        run(shell, {QStringLiteral("-batch"), QStringLiteral("-bail"), QStringLiteral("-cmd"),
                    QStringLiteral(".load ") + kExtension, foreign,
                    QStringLiteral("PRAGMA user_version = 7; "
                                   "SELECT 'ア' = 'ｱ' COLLATE JAPANESE;")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // COLLATE on the right operand governs the whole comparison, so the full-width and half-width
    // forms are equal and the result is 1.
    EXPECT_EQ(r.out, QStringLiteral("1"));
}

// Debian's python3 allows extensions; some builds of Python leave them out.
QString pythonWithExtensions() {
    QStringList candidates = {QStringLiteral("/usr/bin/python3"),
                              QStandardPaths::findExecutable(QStringLiteral("python3"))};
    for (const QString& py : candidates) {
        // findExecutable gives an empty path when there is no python3 on the PATH.
        if (py.isEmpty()) continue;
        // The script names the method without calling it. A build that lacks it raises
        // AttributeError, and Python then exits with a status other than 0.
        const Ran r =
            run(py, {QStringLiteral("-c"),
                     QStringLiteral("import sqlite3; "
                                    "sqlite3.connect(':memory:').enable_load_extension")});
        if (r.status == 0) return py;
    }
    // An empty result tells the caller to skip the test.
    return {};
}

TEST_F(SqliteShell, PythonLoadsTheExtension) {
    const QString py = pythonWithExtensions();
    if (py.isEmpty()) GTEST_SKIP() << "no python3 with sqlite3 extension loading";
    // Prints three lines: the integrity check, the first three names in order, and the outcome of
    // an insert that has to be refused because へるぷ equals a name already stored. The with block
    // rolls the failed insert back.
    const QString script = QString::fromUtf8(R"py(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.enable_load_extension(True)
con.load_extension(sys.argv[2])
con.enable_load_extension(False)
print(con.execute('PRAGMA integrity_check').fetchone()[0])
print(','.join(r[0] for r in con.execute('SELECT 名前 FROM 個人2 ORDER BY 名前 LIMIT 3')))
try:
    with con:
        con.execute("INSERT INTO 個人2 (名前, 電話, 内容) VALUES ('へるぷ', '', '')")
    print('stored')
except sqlite3.IntegrityError as e:
    print('refused:', e)
)py");
    // With -c, sys.argv[0] is "-c" itself, so the file arrives as argv[1] and the extension as
    // argv[2].
    const Ran r = run(py, {QStringLiteral("-c"), script, file, kExtension});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The middle line is compared with the program's own query instead of fixed names, so the test
    // is about agreement between the two.
    EXPECT_EQ(r.out.split('\n'),
              QStringList({"ok",
                           column(QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY 名前 "
                                                 "LIMIT 3"))
                               .join(','),
                           "refused: UNIQUE constraint failed: 個人2.名前"}));
}

}  // namespace
}  // namespace adr::test
