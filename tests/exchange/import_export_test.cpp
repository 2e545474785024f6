/*
 * Runs imports, plans and exports against a temporary store and compares the returned counts, the
 * stored entries and the bytes or modes of the files written. Most tests write a small file, pass
 * it through one of the helpers of ImportExportTest and read the store back with stored() or
 * names(). Refusals arrive as ExchangeError, and the tests check that a refused import leaves the
 * store as it was. The last test needs no store and covers the choice of format by file extension.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "exchange/exchange_error.h"
#include "exchange/export_file.h"
#include "exchange/import_file.h"
#include "exchange_fixture.h"

namespace adr::test {
namespace {

class ImportExportTest : public ExchangeTest {
  protected:
    // Opens a connection for this one call. The encoding stays at Auto, so the same helper takes
    // both the cp932 and the UTF-8 tables.
    ImportResult importFile(const QString& file, ExchangeFormat f,
                            ImportMode mode = ImportMode::AddOnly) {
        Connection db = open();
        return importPersons(db, file, ImportOptions{f, mode, CsvEncoding::Auto});
    }
    // Uses the same options as importFile() by default, so that the counts of a plan can be set
    // beside those of the import that follows.
    ImportResult plan(const QString& file, ExchangeFormat f) {
        Connection db = open();
        return planImport(db, file, ImportOptions{f, ImportMode::AddOnly, CsvEncoding::Auto});
    }
    // With `replace` left false, a path that already exists makes the export throw.
    qint64 exportFile(const QString& file, ExchangeFormat f, bool replace = false) {
        Connection db = open();
        return exportPersons(db, file, ExportOptions{f, replace});
    }
    QStringList names() const {
        QStringList out;
        for (const Person& p : stored()) out << p.name;
        return out;
    }
};

TEST_F(ImportExportTest, ImportsEveryVariantIntoTheStore) {
    EXPECT_EQ(
        importFile(exchangeData(QStringLiteral("v21_shift_jis.vcf")), ExchangeFormat::VCard).added,
        2);
    EXPECT_EQ(importFile(exchangeData(QStringLiteral("cp932.csv")), ExchangeFormat::Csv).added, 2);
    EXPECT_EQ(
        importFile(exchangeData(QStringLiteral("english_tab.csv")), ExchangeFormat::Csv).added, 2);
    // Three files of two entries each, with no name in common; a shared name would lower the sum.
    EXPECT_EQ(stored().size(), 6u);
    EXPECT_TRUE(names().contains(QStringLiteral("山田太郎")));
    EXPECT_TRUE(names().contains(QStringLiteral("ソフト開発")));
}

TEST_F(ImportExportTest, NamesEqualUnderTheNameOrderAreListedAndKeptOrOverwritten) {
    put(Person{QStringLiteral("アイ"), QStringLiteral("old"), QStringLiteral("old memo")});
    const QString file =
        writeFile(QStringLiteral("in.csv"),
                  "名前,電話,内容\r\nｱｲ,new,new memo\r\nB,1,first\r\nb,2,second\r\n");
    const ImportResult planned = plan(file, ExchangeFormat::Csv);
    EXPECT_EQ(planned.added, 1);
    EXPECT_EQ(planned.existing, 1);
    EXPECT_EQ(planned.repeated, 1);
    EXPECT_EQ(stored().size(), 1u) << "a plan stores nothing";

    const ImportResult kept = importFile(file, ExchangeFormat::Csv);
    EXPECT_EQ(kept.added, 1);
    EXPECT_EQ(kept.existing, 1);
    EXPECT_EQ(kept.overwritten, 0);
    ASSERT_EQ(kept.existingNames.size(), 1u);
    // The spelling reported is that of the file, not the アイ in the store.
    EXPECT_EQ(kept.existingNames[0].name, QStringLiteral("ｱｲ"));
    EXPECT_EQ(kept.existingNames[0].line, 2);
    ASSERT_EQ(kept.repeatedNames.size(), 1u);
    EXPECT_EQ(kept.repeatedNames[0].line, 4);
    EXPECT_EQ(stored(),
              (std::vector<Person>{
                  {QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("first")},
                  {QStringLiteral("アイ"), QStringLiteral("old"), QStringLiteral("old memo")}}));

    const ImportResult over = importFile(file, ExchangeFormat::Csv, ImportMode::Overwrite);
    EXPECT_EQ(over.added, 0);
    EXPECT_EQ(over.existing, 2);
    EXPECT_EQ(over.overwritten, 2);
    EXPECT_EQ(over.repeated, 1);
    // The last of the repeated names wins, with its spelling.
    EXPECT_EQ(stored(),
              (std::vector<Person>{
                  {QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("second")},
                  {QStringLiteral("ｱｲ"), QStringLiteral("new"), QStringLiteral("new memo")}}));
}

TEST_F(ImportExportTest, NamesAreTrimmedEntriesWithoutANameSkippedOtherTextsKept) {
    const QString file = writeFile(QStringLiteral("in.csv"),
                                   "名前,電話,内容\r\n\"  山田  \",\" 1 \",\" memo \"\r\n"
                                   "\"   \",2,x\r\n,3,y\r\n");
    const ImportResult r = importFile(file, ExchangeFormat::Csv);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.withoutName, 2);
    EXPECT_EQ(r.withoutNameLines, (std::vector<qint64>{3, 4}));
    // Only the name is trimmed; the spaces around the phone and the memo stay.
    EXPECT_EQ(stored(), (std::vector<Person>{{QStringLiteral("山田"), QStringLiteral(" 1 "),
                                              QStringLiteral(" memo ")}}));
}

TEST_F(ImportExportTest, ATextOverTheColumnLimitRefusesTheWholeFile) {
    // 255 characters is the longest text accepted. The emoji row shows that characters are counted
    // and not UTF-16 units, for its 510 units would be over the limit.
    const QString ok255 = QString(255, QChar(u'あ'));
    QString emoji;
    for (int i = 0; i < 255; ++i) emoji += QStringLiteral("😀");  // 255 characters, 510 units
    const QByteArray good = "名前,電話\r\nfirst,1\r\n" + ok255.toUtf8() + ",2\r\n" +
                            emoji.toUtf8() + "," + emoji.toUtf8() + "\r\n";
    EXPECT_EQ(importFile(writeFile(QStringLiteral("ok.csv"), good), ExchangeFormat::Csv).added, 3);
    // Empties the table, since the loop below expects to find nothing stored at all.
    sql(QStringLiteral("DELETE FROM 個人2"));

    // Each row is one character too long in one column, the name first and then the phone. It
    // follows a good row, so an import that stored entries as it went would leave "first" behind.
    for (const auto& [row, what] :
         {std::pair{QString(256, QChar(u'x')) + QStringLiteral(",1"), "名前"},
          std::pair{QStringLiteral("x,") + QString(256, QChar(u'1')), "電話"}}) {
        const QString file = writeFile(QStringLiteral("long.csv"),
                                       "名前,電話\r\nfirst,1\r\n" + row.toUtf8() + "\r\n");
        try {
            importFile(file, ExchangeFormat::Csv);
            ADD_FAILURE() << what;
        } catch (const ExchangeError& e) {
            // Header, the good row, then the long one.
            EXPECT_EQ(e.line(), 3);
            EXPECT_TRUE(e.reason().startsWith(QString::fromUtf8(what)))
                << e.message().toStdString();
            EXPECT_TRUE(e.reason().contains(QStringLiteral("255文字")))
                << e.message().toStdString();
        }
        EXPECT_TRUE(stored().empty()) << "nothing of a refused file is stored";
    }
}

TEST_F(ImportExportTest, AMalformedCardAfterGoodOnesStoresNothing) {
    put(Person{QStringLiteral("keep"), {}, {}});
    // Two whole cards and a third without its END:VCARD. The error shows up only at the end of the
    // file, when the first two have already been read.
    const QString file =
        writeFile(QStringLiteral("in.vcf"),
                  "BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:b\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nFN:c\r\n");
    EXPECT_THROW(importFile(file, ExchangeFormat::VCard), ExchangeError);
    EXPECT_EQ(names(), QStringList{QStringLiteral("keep")});
}

TEST_F(ImportExportTest, ExportThenImportIntoAnEmptyFileGivesTheSameEntriesInBothFormats) {
    for (const Person& p : awkwardEntries()) put(p);
    const std::vector<Person> before = stored();
    // Makes sure that no entry was lost on the way in, or the round trip would be checked on too
    // few.
    ASSERT_EQ(before.size(), awkwardEntries().size());
    for (const ExchangeFormat f : {ExchangeFormat::Csv, ExchangeFormat::VCard}) {
        const QString file =
            path(f == ExchangeFormat::Csv ? QStringLiteral("all.csv") : QStringLiteral("all.vcf"));
        EXPECT_EQ(exportFile(file, f), static_cast<qint64>(before.size()));
        // Without this the import would find each name already there and add none. The second
        // format then starts from what the first one brought back.
        sql(QStringLiteral("DELETE FROM 個人2"));
        const ImportResult r = importFile(file, f);
        EXPECT_EQ(r.added, static_cast<qint64>(before.size()));
        EXPECT_EQ(stored(), before) << (f == ExchangeFormat::Csv ? "csv" : "vcard");
    }
}

TEST_F(ImportExportTest, CsvExportGuardsFormulasAndWritesInTheNameOrder) {
    // Put in as い, あ, ｳ and expected as あ, い, ｳ. Texts that start with =, @ or - get an apostrophe
    // in front, so that a spreadsheet takes them as text. The empty memo still leaves its comma at
    // the end of the row.
    put(Person{QStringLiteral("い"), QStringLiteral("=cmd|' /C calc'!A0"), {}});
    put(Person{QStringLiteral("あ"), QStringLiteral("@SUM(1)"), {}});
    put(Person{QStringLiteral("ｳ"), QStringLiteral("-2"), {}});
    const QString file = path(QStringLiteral("f.csv"));
    exportFile(file, ExchangeFormat::Csv);
    EXPECT_EQ(fileBytes(file), QByteArray("\xEF\xBB\xBF名前,電話,内容\r\n"
                                          "あ,'@SUM(1),\r\n"
                                          "い,'=cmd|' /C calc'!A0,\r\n"
                                          "ｳ,'-2,\r\n"));
}

TEST_F(ImportExportTest, ExportedFilesAreTheOwnersOnlyAndAppearWhole) {
    put(Person{QStringLiteral("a"), {}, {}});
    // Under this umask a file made in the usual way would get mode 0644, so the 0600 expected
    // below has to come from the export. The umask belongs to the whole process, hence the old one
    // is kept and put back.
    const mode_t old = ::umask(022);
    const QString csv = path(QStringLiteral("out.csv"));
    const QString vcf = path(QStringLiteral("out.vcf"));
    exportFile(csv, ExchangeFormat::Csv);
    exportFile(vcf, ExchangeFormat::VCard);
    // Replacing a file readable by all gives the new file the owner's mode too.
    ::chmod(vcf.toLocal8Bit().constData(), 0644);
    exportFile(vcf, ExchangeFormat::VCard, true);
    ::umask(old);
    for (const QString& f : {csv, vcf}) {
        struct stat st {};
        ASSERT_EQ(::stat(f.toLocal8Bit().constData(), &st), 0);
        // The mask drops the bits for the file type and leaves the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
    }
    // No temporary file is left beside them.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : files) EXPECT_FALSE(f.startsWith(QLatin1Char('.'))) << f.toStdString();
}

TEST_F(ImportExportTest, AnExistingFileIsReplacedOnlyWhenAskedAndALinkNeverFollowed) {
    put(Person{QStringLiteral("a"), {}, {}});
    const QString there = writeFile(QStringLiteral("there.csv"), "keep me");
    try {
        exportFile(there, ExchangeFormat::Csv);
        ADD_FAILURE() << "an existing file was written over";
    } catch (const ExchangeError& e) {
        EXPECT_EQ(e.file(), there);
        EXPECT_EQ(e.reason(), QStringLiteral("同じ名前のファイルがあります"));
    }
    // The refusal must come before anything is written, so the old content is still whole.
    EXPECT_EQ(fileBytes(there), QByteArray("keep me"));

    const QString target = writeFile(QStringLiteral("target.txt"), "not mine");
    const QString link = path(QStringLiteral("link.csv"));
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    // Replacing acts on the name link.csv itself: the link gives way to a plain file, and the file
    // it pointed to keeps its content.
    exportFile(link, ExchangeFormat::Csv, true);
    EXPECT_EQ(fileBytes(target), QByteArray("not mine"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(fileBytes(link).startsWith("\xEF\xBB\xBF"));
}

TEST_F(ImportExportTest, PathsAreUsedAsGiven) {
    put(Person{QStringLiteral("a"), {}, {}});
    // Relative to the working directory, never to the data file's folder or another.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // The result is looked for under path(), which works because the working directory is the
    // test's own folder.
    exportFile(QStringLiteral("sub/x.vcf"), ExchangeFormat::VCard);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("sub/x.vcf"))));
    try {
        exportFile(QStringLiteral("missing/x.vcf"), ExchangeFormat::VCard);
        ADD_FAILURE();
    } catch (const ExchangeError& e) {
        // The message starts with the path just as it was given, not made absolute, and has no
        // line number because no line was read.
        EXPECT_EQ(e.message(), QStringLiteral("missing/x.vcf：ファイルがありません"));
    }
    EXPECT_THROW(importFile(QStringLiteral("nothing.vcf"), ExchangeFormat::VCard), ExchangeError);
    // A folder or a pipe is not read (a pipe would wait for ever).
    ASSERT_EQ(::mkfifo(path(QStringLiteral("pipe.csv")).toLocal8Bit().constData(), 0600), 0);
    EXPECT_THROW(importFile(QStringLiteral("pipe.csv"), ExchangeFormat::Csv), ExchangeError);
    // The folder made above exists, so this is a refusal of what it is and not of a missing name.
    EXPECT_THROW(importFile(QStringLiteral("sub"), ExchangeFormat::Csv), ExchangeError);
}

// Upper and lower case count the same. An unknown extension gives no format rather than a default
// one, so the caller has to deal with nullopt.
TEST(ExchangeFormat, FromTheExtension) {
    EXPECT_EQ(formatFromPath(QStringLiteral("a/b.VCF")), ExchangeFormat::VCard);
    EXPECT_EQ(formatFromPath(QStringLiteral("b.vcard")), ExchangeFormat::VCard);
    EXPECT_EQ(formatFromPath(QStringLiteral("b.Csv")), ExchangeFormat::Csv);
    EXPECT_EQ(formatFromPath(QStringLiteral("b.txt")), std::nullopt);
}

}  // namespace
}  // namespace adr::test
