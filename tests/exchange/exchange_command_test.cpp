/*
 * Runs the built program as a child process with --import and --export, then checks its exit
 * status, its two output streams and the files it leaves. Typically a test fills the data file
 * through the fixture, calls kojin and reads the entries back with stored(), so the test and the
 * program meet in the same data file. The expected status is 0 for success, 1 for a run that was
 * refused or failed, and 2 for a usage error. Home is a temporary folder apart from the working
 * directory, which shows whether a run touched the per-user place.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "app/open_database.h"
#include "base/globals.h"
#include "exchange_fixture.h"
#include "file_faults.h"
#include "run_program.h"
#include "store/person_batch.h"

// --import and --export of the built program, with no display of any kind.
namespace adr::test {
namespace {

class ExchangeCommand : public ExchangeTest {
  protected:
    // An empty workDir means the fixture's own directory. Relative file names in args are looked
    // up in the folder the program runs in.
    Ran kojin(const QStringList& args, const QString& workDir = {}) {
        return runProgram(args, home.path(), workDir.isEmpty() ? dir.path() : workDir, home.path());
    }
    QTemporaryDir home;
};

QByteArray card(const QByteArray& fn, const QByteArray& tel) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + fn + "\r\nTEL:" + tel + "\r\nEND:VCARD\r\n";
}

TEST_F(ExchangeCommand, ImportAddsNewNamesAndLeavesOrOverwritesTheOnesThere) {
    put({QStringLiteral("山田 太郎"), QStringLiteral("03-0000"), QStringLiteral("元の内容")});
    // One card for each outcome: a name already stored, a new name, and no name at all.
    const QString file =
        writeFile(QStringLiteral("in.vcf"),
                  card("山田 太郎", "03-1111") + card("鈴木 花子", "06-2222") + card("", "0"));

    const Ran add = kojin({QStringLiteral("--import"), QStringLiteral("in.vcf")});
    ASSERT_EQ(add.status, 0) << add.err.toStdString();
    EXPECT_TRUE(add.err.isEmpty()) << add.err.toStdString();
    EXPECT_EQ(add.out, QStringLiteral("in.vcfを取り込みました\n"
                                      "  追加: 1件\n"
                                      "  既にある名前（そのまま残しました）: 1件\n"
                                      "    山田 太郎（1行目）\n"
                                      "  名前がないため飛ばした項目: 1件（11行目）\n"));
    // Without --overwrite the stored entry keeps its phone and its memo; nothing is merged in from
    // the card.
    EXPECT_EQ(
        stored(),
        (std::vector<Person>{
            {QStringLiteral("山田 太郎"), QStringLiteral("03-0000"), QStringLiteral("元の内容")},
            {QStringLiteral("鈴木 花子"), QStringLiteral("06-2222"), QString()}}));

    // The first run has added 鈴木 花子, so both named cards now meet an existing entry: 0 added, 2
    // overwritten.
    const Ran over = kojin({QStringLiteral("--import"), file, QStringLiteral("--overwrite")});
    ASSERT_EQ(over.status, 0) << over.err.toStdString();
    EXPECT_TRUE(over.out.contains(QStringLiteral("  追加: 0件\n")));
    EXPECT_TRUE(over.out.contains(QStringLiteral("既にある名前（上書きしました）: 2件")))
        << over.out.toStdString();
    // Overwriting replaces the whole entry: the card has no note, so the old memo is gone.
    EXPECT_EQ(stored().front(),
              (Person{QStringLiteral("山田 太郎"), QStringLiteral("03-1111"), QString()}));
}

TEST_F(ExchangeCommand, RepeatedNamesSayWhichOfThemWasTaken) {
    const QString file = writeFile(QStringLiteral("r.vcf"),
                                   card("同じ", "1") + card("同じ", "2") + card("同じ", "3"));
    const Ran add = kojin({QStringLiteral("--import"), QStringLiteral("r.vcf")});
    ASSERT_EQ(add.status, 0) << add.err.toStdString();
    EXPECT_EQ(add.out,
              QStringLiteral("r.vcfを取り込みました\n"
                             "  追加: 1件\n"
                             "  ファイル内で重なる名前（最初の項目を取り込みました）: 2件\n"
                             "    同じ（6行目）\n"
                             "    同じ（11行目）\n"));
    EXPECT_EQ(stored().at(0).phone, QStringLiteral("1"));
    const Ran over = kojin({QStringLiteral("--import"), file, QStringLiteral("--overwrite")});
    ASSERT_EQ(over.status, 0) << over.err.toStdString();
    EXPECT_EQ(over.out,
              file + QStringLiteral("を取り込みました\n"
                                    "  追加: 0件\n"
                                    "  既にある名前（上書きしました）: 1件\n"
                                    "    同じ（1行目）\n"
                                    "  ファイル内で重なる名前（最後の項目を取り込みました）: 2件\n"
                                    "    同じ（6行目）\n"
                                    "    同じ（11行目）\n"));
    EXPECT_EQ(stored().at(0).phone, QStringLiteral("3"));
}

TEST_F(ExchangeCommand, TheSummaryListsAThousandNamesOfEachKindAndCountsTheRest) {
    {
        // The connection, the transaction and the batch live in this block so that they are gone
        // before the program opens the same data file.
        Connection db = open();
        Transaction t(db);
        PersonBatch batch(db);
        for (int i = 0; i < 1001; ++i) batch.insert(QStringLiteral("既%1").arg(i), {}, {});
        t.commit();
    }
    QByteArray csv = "名前\r\n";
    for (int i = 0; i < 1001; ++i) csv += QStringLiteral("既%1\r\n").arg(i).toUtf8();
    for (int i = 0; i < 1002; ++i) csv += "重\r\n";
    writeFile(QStringLiteral("many.csv"), csv);
    const Ran r = kojin({QStringLiteral("--import"), QStringLiteral("many.csv")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    // Counts output lines by how they begin. Listed names are indented by four spaces and headings
    // by two, so the heading that also starts with 既 is not counted.
    const auto listed = [&](const QString& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const QString& l) { return l.startsWith(prefix); });
    };
    EXPECT_EQ(listed(QStringLiteral("    既")), 1000);
    EXPECT_EQ(listed(QStringLiteral("    重（")), 1000);
    EXPECT_EQ(r.out.count(QStringLiteral("    ほか1件\n")), 2) << "1,001 of each, 1,000 listed";
    EXPECT_TRUE(r.out.contains(QStringLiteral("    既999（1001行目）\n    ほか1件\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("  既にある名前（そのまま残しました）: 1001件\n")));
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("  ファイル内で重なる名前（最初の項目を取り込みました）: 1001件\n")));
}

TEST_F(ExchangeCommand, ExportThenImportIntoANewFolderGivesTheSameEntries) {
    // Texts that need care in one format or the other: formula starts, quotes, commas, line
    // breaks, and a memo made of nothing but line breaks.
    const std::vector<Person> entries = {
        {QStringLiteral("=SUM(A1)"), QStringLiteral("+81 3"), QStringLiteral("-行\r\n二行目")},
        {QStringLiteral("O'Brien|バー"), QStringLiteral("@home"), QStringLiteral("\"引用\",")},
        {QStringLiteral("ｱｲｳ"), QString(), QStringLiteral("\r\n\r\n")},
    };
    for (const Person& p : entries) put(p);
    // Compared with what the store gives back rather than with the list above, because stored()
    // returns the entries in name order.
    const std::vector<Person> before = stored();
    for (const char* name : {"all.vcf", "all.csv"}) {
        const QString file = QString::fromLatin1(name);
        const Ran out = kojin({QStringLiteral("--export"), file});
        ASSERT_EQ(out.status, 0) << name << out.err.toStdString();
        EXPECT_EQ(out.out, QStringLiteral("3件を%1に書き出しました\n").arg(file));
        // In Qt's permission flags 0x0077 covers read, write and execute for the group and for
        // others.
        EXPECT_EQ(QFile(path(file)).permissions() & 0x0077, 0) << name;  // owner only

        // An empty data file elsewhere.
        QTemporaryDir other;
        // The test process moves as well, so that createDatabase, sql and stored work on the data
        // file of the new folder, the one the import below runs against.
        ASSERT_TRUE(QDir::setCurrent(other.path()));
        createDatabase();
        sql(QStringLiteral("DELETE FROM 個人2"));
        const Ran in = kojin({QStringLiteral("--import"), dir.filePath(file)}, other.path());
        ASSERT_EQ(in.status, 0) << name << in.err.toStdString();
        EXPECT_TRUE(in.out.contains(QStringLiteral("追加: 3件"))) << in.out.toStdString();
        EXPECT_EQ(stored(), before) << name;
        // Back again before the temporary folder is removed at the end of this pass, and before
        // the next pass exports from the first folder.
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
}

TEST_F(ExchangeCommand, AFileThatCannotBeReadStoresNothingAndSaysWhere) {
    put({QStringLiteral("既存"), QString(), QString()});
    writeFile(QStringLiteral("bad.csv"), "名前,電話,内容\r\n新しい人,1,a\r\nもう一人,2\r\n");
    const Ran r = kojin({QStringLiteral("--import"), QStringLiteral("bad.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("kojin: bad.csv の 3 行目：")))
        << r.err.toStdString();
    EXPECT_EQ(stored().size(), 1u);

    // Into a missing data file with --create: no file is left behind either.
    QTemporaryDir other;
    const Ran fresh = kojin(
        {QStringLiteral("--import"), path(QStringLiteral("bad.csv")), QStringLiteral("--create")},
        other.path());
    EXPECT_EQ(fresh.status, 1);
    // Hidden files count too, so a leftover temporary or journal file would also fail this.
    EXPECT_TRUE(QDir(other.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << QDir(other.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

TEST_F(ExchangeCommand, AMissingDataFileIsMadeOnlyOnRequest) {
    QTemporaryDir empty;
    QFile::copy(writeFile(QStringLiteral("a.vcf"), card("名前", "1")),
                empty.filePath(QStringLiteral("a.vcf")));
    // The first two look for the data file in the working directory, the third in the per-user
    // folder under home. None of the three may create it.
    for (const QStringList& args :
         {QStringList{"--import", "a.vcf"}, QStringList{"--export", "b.vcf"},
          QStringList{"--user-data", "--import", "a.vcf"}}) {
        const Ran r = kojin(args, empty.path());
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("ADO_個人.MDBが見つかりません")))
            << r.err.toStdString();
        EXPECT_EQ(QDir(empty.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("a.vcf")});
    }
    // Not even the per-user folder may appear when --user-data finds no data file.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The message for a failed import has to tell the user which option creates the file.
    EXPECT_TRUE(kojin({QStringLiteral("--import"), QStringLiteral("a.vcf")}, empty.path())
                    .err.contains(QStringLiteral("--create")));
}

TEST_F(ExchangeCommand, ThePerUserFolderHoldsTheDataAndTheFileIsNamedFromWhereTheUserIs) {
    // Written to the working directory while the data goes under home: --user-data moves the data
    // file but not the place where relative names are looked up.
    writeFile(QStringLiteral("a.vcf"), card("利用者", "1"));
    const Ran in = kojin({QStringLiteral("--user-data"), QStringLiteral("--import"),
                          QStringLiteral("a.vcf"), QStringLiteral("--create")});
    ASSERT_EQ(in.status, 0) << in.err.toStdString();
    const QString data = home.filePath(QStringLiteral("data/org.kojin_kanri.Kojin"));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/ADO_個人.MDB")));
    const Ran out = kojin(
        {QStringLiteral("--user-data"), QStringLiteral("--export"), QStringLiteral("out.csv")});
    ASSERT_EQ(out.status, 0) << out.err.toStdString();
    // The row of the imported card: name, phone and an empty memo.
    EXPECT_TRUE(fileBytes(path(QStringLiteral("out.csv"))).contains("利用者,1,"));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/out.csv")));
}

TEST_F(ExchangeCommand, AnExistingExportFileIsReplacedOnlyWithReplace) {
    put({QStringLiteral("名前"), QString(), QString()});
    writeFile(QStringLiteral("out.vcf"), "old");
    const Ran refused = kojin({QStringLiteral("--export"), QStringLiteral("out.vcf")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--replace"))) << refused.err.toStdString();
    // A refused export must leave the old content in place, not a truncated file.
    EXPECT_EQ(fileBytes(path(QStringLiteral("out.vcf"))), "old");
    const Ran replaced =
        kojin({QStringLiteral("--export"), QStringLiteral("out.vcf"), QStringLiteral("--replace")});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_TRUE(fileBytes(path(QStringLiteral("out.vcf"))).startsWith("BEGIN:VCARD"));
}

TEST_F(ExchangeCommand, AFileWaitingForItsTakeOverOrConversionIsLeftToTheProgram) {
    writeFile(QStringLiteral("a.vcf"), card("名前", "1"));
    // An old file beside the data file means its entries are still to be taken over, and the
    // command line refuses to do that itself.
    copyTestData(QStringLiteral("legacy-basic.mdb"), QStringLiteral("個人.MDB"));
    const Ran pending = kojin({QStringLiteral("--import"), QStringLiteral("a.vcf")});
    EXPECT_EQ(pending.status, 1);
    EXPECT_TRUE(pending.err.contains(QStringLiteral("一度プログラムを起動して")))
        << pending.err.toStdString();
    // Neither the card nor the entries of the old file were stored.
    EXPECT_TRUE(stored().empty());
    // Removed so that the second half meets the unconverted data file alone and not the pending
    // take-over as well.
    QFile::remove(path(QStringLiteral("個人.MDB")));

    QFile::remove(path(QStringLiteral("ADO_個人.MDB")));
    copyTestData(QStringLiteral("current-jet.mdb"), QStringLiteral("ADO_個人.MDB"));
    // Kept to show that the refused runs leave the unconverted file as it is, byte for byte.
    const QByteArray jet = fileBytes(path(QStringLiteral("ADO_個人.MDB")));
    for (const QStringList& args :
         {QStringList{"--import", "a.vcf"}, QStringList{"--export", "b.vcf"}}) {
        const Ran r = kojin(args);
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("新しい形式に変換"))) << r.err.toStdString();
    }
    EXPECT_EQ(fileBytes(path(QStringLiteral("ADO_個人.MDB"))), jet);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("b.vcf"))));
}

// Taken over but not deletable (another user's file in a sticky folder): every
// start leaves it alone, so the command line has nothing to wait for.
TEST_F(ExchangeCommand, AnOldFileAlreadyTakenOverDoesNotHoldUpImportOrExport) {
    writeFile(QStringLiteral("a.vcf"), card("名前", "1"));
    copyTestData(QStringLiteral("legacy-basic.mdb"), QStringLiteral("個人.MDB"));
    const QByteArray old = fileBytes(path(QStringLiteral("個人.MDB")));
    {
        // The fault lasts for this block. The program's start runs in the test process, takes the
        // entries over and cannot delete the old file; the runs below are separate processes
        // without the fault.
        FileFaults faults;
        refuseDeleting(QStringLiteral("個人.MDB"));
        initGlobals();
        OPEN_DATABASE();
    }
    ASSERT_EQ(ended.count, 0) << messages.texts().join('\n').toStdString();
    ASSERT_EQ(stored().size(), 3u) << "taken over";

    const Ran imported = kojin({QStringLiteral("--import"), QStringLiteral("a.vcf")});
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    // Three entries taken over plus the imported one; a second take-over of the old file must not
    // change that count.
    EXPECT_EQ(stored().size(), 4u);
    const Ran exported = kojin({QStringLiteral("--export"), QStringLiteral("b.vcf")});
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_EQ(fileBytes(path(QStringLiteral("b.vcf"))).count("BEGIN:VCARD"), 4);
    EXPECT_EQ(fileBytes(path(QStringLiteral("個人.MDB"))), old);

    // Another old file beside the data file is still waiting for its take-over.
    copyTestData(QStringLiteral("legacy-multirow.mdb"), QStringLiteral("個人.mdb"));
    const Ran pending = kojin({QStringLiteral("--import"), QStringLiteral("a.vcf")});
    EXPECT_EQ(pending.status, 1);
    EXPECT_TRUE(pending.err.contains(QStringLiteral("一度プログラムを起動して")))
        << pending.err.toStdString();
}

TEST_F(ExchangeCommand, AnUnknownFormatIsAUsageErrorTouchingNothing) {
    writeFile(QStringLiteral("a.txt"), card("名前", "1"));
    // An extension that names no format, a --format value that is not known, and the same
    // extension problem on the export side.
    for (const QStringList& args :
         {QStringList{"--import", "a.txt"}, QStringList{"--import", "a.txt", "--format", "xml"},
          QStringList{"--export", "b.dat"}}) {
        const Ran r = kojin(args);
        // Status 2 keeps a wrong command line apart from a run that failed, which gives 1.
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("kojin --help"))) << r.err.toStdString();
    }
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("b.dat"))));
    // The format named outright reads a file of any name.
    const Ran r = kojin({QStringLiteral("--import"), QStringLiteral("a.txt"),
                         QStringLiteral("--format"), QStringLiteral("vcard")});
    // --format takes precedence over the extension, so the .txt file refused above is now
    // imported.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(stored().size(), 1u);
}

}  // namespace
}  // namespace adr::test
