/*
 * Tests the command line at two levels. The first tests call the parser and the text functions
 * directly and compare the resulting fields and messages. The fixture at the end runs the built
 * program in temporary folders and checks exit status, output and the files left behind. Together
 * they pin down which action each combination of options gives and the Japanese wording the user
 * sees.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "base/messages.h"
#include "build_paths.h"
#include "run_program.h"
#include "version.h"

namespace adr {
namespace {

using Action = CommandLine::Action;
using test::Ran;

CommandLine parse(const QStringList& args) {
    // The parser expects the program name as first element, as in argv, so the cases list only
    // what follows it.
    return parseCommandLine(QStringList{QStringLiteral("kojin")} + args);
}

// One row of the parsing table: the arguments, the action they must give, and whether the per-user
// data option must be noted.
struct Case {
    QStringList args;
    Action action;
    bool userData;
};

TEST(CommandLine, ParsesTheProgramsOptions) {
    // Rows with two actions fix their precedence: help wins over --sync-settings. Rows with a
    // value on an option that takes none, such as "-reverse=1", must be errors, even for the
    // toolkit's own options.
    const Case cases[] = {
        {{}, Action::Run, false},
        {{"--user-data"}, Action::Run, true},
        {{"--help"}, Action::Help, false},
        {{"-h"}, Action::Help, false},
        {{"--version"}, Action::Version, false},
        {{"-v"}, Action::Version, false},
        {{"--user-data", "--version"}, Action::Version, true},
        // The toolkit's own options are left to QApplication, values included.
        {{"-style", "fusion", "--user-data"}, Action::Run, true},
        {{"-platform=offscreen"}, Action::Run, false},
        {{"--platform", "xcb", "-reverse"}, Action::Run, false},
        {{"--bogus"}, Action::Error, false},
        {{"-x"}, Action::Error, false},
        {{"--user-data=yes"}, Action::Error, false},
        {{"ADO_個人.MDB"}, Action::Error, false},
        {{"-reverse=1"}, Action::Error, false},
        {{"--sync-settings"}, Action::SyncSettings, false},
        {{"--user-data", "--sync-settings"}, Action::SyncSettings, true},
        {{"--sync-settings", "--help"}, Action::Help, false},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        const std::string args = c.args.join(' ').toStdString();
        EXPECT_EQ(line.action, c.action) << args;
        // The flag is not compared for refused command lines, so the last column has no effect in
        // the error rows.
        if (c.action != Action::Error) {
            EXPECT_EQ(line.userData, c.userData) << args;
        }
        // Error text must be present exactly when the action is Error, so callers can rely on
        // either one.
        EXPECT_EQ(line.error.isEmpty(), c.action != Action::Error) << args;
    }
}

TEST(CommandLine, ReadsImportAndExportWithTheirChoices) {
    // No --format here: the type comes from the file's extension, and the capitals in ".VCF" must
    // not matter.
    const CommandLine plain = parse({"--import", "人.VCF"});
    EXPECT_EQ(plain.action, Action::Import);
    EXPECT_EQ(plain.exchangeFile, QStringLiteral("人.VCF"));
    EXPECT_EQ(plain.format, ExchangeFormat::VCard);
    // One check for two flags: it fails if either is set without having been asked for.
    EXPECT_FALSE(plain.overwrite || plain.create);
    EXPECT_EQ(plain.encoding, CsvEncoding::Auto);

    // The extension ".txt" does not tell the format, so --format has to supply it; "CSV" in
    // capitals is accepted. The same file without --format is refused in the next test.
    const CommandLine all = parse({"--user-data", "--import", "a.txt", "--format", "CSV",
                                   "--overwrite", "--create", "--encoding", "cp932"});
    EXPECT_EQ(all.action, Action::Import);
    EXPECT_TRUE(all.userData && all.overwrite && all.create);
    EXPECT_EQ(all.format, ExchangeFormat::Csv);
    EXPECT_EQ(all.encoding, CsvEncoding::Cp932);

    // Here ".csv" alone settles the format, so the extension is read for exports as well as
    // imports.
    const CommandLine out = parse({"--export", "out.csv", "--replace"});
    EXPECT_EQ(out.action, Action::Export);
    EXPECT_EQ(out.format, ExchangeFormat::Csv);
    EXPECT_TRUE(out.replace);

    // Files without --import are offered on screen once the list is shown.
    const CommandLine offered = parse({"--user-data", "/home/u/a.vcf", "b.csv"});
    // Plain file names do not change the action: the program still runs normally, and the files
    // are kept in the order given.
    EXPECT_EQ(offered.action, Action::Run);
    EXPECT_EQ(offered.offeredFiles, (QStringList{"/home/u/a.vcf", "b.csv"}));
}

TEST(CommandLine, RefusesChoicesThatDoNotFitTheAction) {
    // Each row pairs arguments with the beginning of the expected message. The refusals cover
    // conflicting actions, choices given without the action they belong to, unknown or missing
    // values, and surplus files.
    const std::pair<QStringList, const char*> cases[] = {
        {{"--import", "a.vcf", "--export", "b.vcf"}, "--import と --export は同時に指定できません"},
        {{"--import", "a.txt"}, "ファイルの形式が拡張子から分かりません: a.txt"},
        {{"--import", "a.vcf", "--format", "xml"},
         "--format には vcard か csv を指定してください: xml"},
        {{"--import", "a.csv", "--encoding", "latin1"}, "--encoding には utf8 か cp932"},
        {{"--import", "a.vcf", "--encoding", "utf8"}, "--encoding は CSV の取り込みにだけ"},
        {{"--export", "a.vcf", "--overwrite"}, "--overwrite は --import と一緒に"},
        {{"--export", "a.vcf", "--create"}, "--create は --import と一緒に"},
        {{"--import", "a.vcf", "--replace"}, "--replace は --export と一緒に"},
        {{"--format", "csv"}, "--format は --import か --export と一緒に"},
        {{"--import", "a.vcf", "b.vcf"}, "余分な引数があります: b.vcf"},
        {{"a.vcf", "notes.txt"}, "余分な引数があります: a.vcf notes.txt"},
        // said in Japanese, not in the words of Qt's parser
        {{"--import"}, "--import にはファイルを指定してください"},
        {{"--export"}, "--export にはファイルを指定してください"},
        {{"--user-data", "--export"}, "--export にはファイルを指定してください"},
        {{"--import", "a.vcf", "--format"}, "--format には形式を指定してください"},
        {{"--import", "a.csv", "--encoding"}, "--encoding には文字コードを指定してください"},
        {{"--import", "a.vcf", "--overwrite=yes"},
         "--overwrite には値を付けられません: --overwrite=yes"},
        {{"-h=1"}, "-h には値を付けられません: -h=1"},
        {{"--sync-settings", "--import", "a.vcf"}, "--sync-settings は --import と一緒には"},
        {{"--sync-settings", "--sync"}, "--sync-settings は --sync と一緒には"},
        {{"--sync-settings", "a.vcf"}, "余分な引数があります: a.vcf"},
    };
    for (const auto& [args, error] : cases) {
        const CommandLine line = parse(args);
        EXPECT_EQ(line.action, Action::Error) << args.join(' ').toStdString();
        // Only the start is compared, because several rows leave off the end of the message; the
        // full text is streamed out on failure.
        EXPECT_TRUE(line.error.startsWith(QString::fromUtf8(error))) << line.error.toStdString();
    }
}

TEST(CommandLine, NamesWhatIsWrong) {
    EXPECT_EQ(parse({"--bogus"}).error, QStringLiteral("不明なオプションです: --bogus"));
    // All surplus arguments are named in one message, joined by spaces, not just the first.
    EXPECT_EQ(parse({"a", "b"}).error, QStringLiteral("余分な引数があります: a b"));
}

TEST(CommandLine, HelpListsEveryOptionInJapanese) {
    const QString help = helpText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("使い方: kojin [オプション]")))
        << help.toStdString();
    // The " <" after an option requires its value to be shown with it, so an option listed without
    // one fails.
    for (const char* option :
         {"--user-data", "--import <", "--export <", "--format <", "--overwrite", "--encoding <",
          "--create", "--replace", "--sync-settings", "-h, --help", "-v, --version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    // The usage lines name every choice of import and export.
    const QString usage = help.left(help.indexOf(QStringLiteral("\n\n")));
    for (const char* choice : {"--import ファイル", "--export ファイル", "--format vcard|csv",
                               "--encoding utf8|cp932", "--overwrite", "--create", "--replace"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(choice)))
            << choice << " in " << usage.toStdString();
    // Both import and export take a format, so the choice must stand in each of the two usage
    // lines; a single mention would pass the loop above.
    EXPECT_EQ(usage.count(QStringLiteral("--format vcard|csv")), 2) << "import and export";
    EXPECT_TRUE(help.contains(QStringLiteral("利用者ごとのデータフォルダー")));
    EXPECT_TRUE(help.contains(QLatin1String(APP_ID)));
}

TEST(CommandLine, VersionIsTheCaptionsNameAndVersion) {
    const QString caption =
        versionCaption(APP_TITLE(), VERSION_MAJOR, VERSION_MINOR, VERSION_REVISION);
    // The space after the caption matters: a caption ending in "1.2" must not match text that goes
    // on as "1.25".
    EXPECT_TRUE(versionText().startsWith(caption + QLatin1Char(' ')))
        << versionText().toStdString();
    EXPECT_TRUE(versionText().contains(QStringLiteral(ADR_PROJECT_VERSION)));
}

// The built program, with no display of any kind, in an empty folder.
class ProgramWithoutDisplay : public ::testing::Test {
  protected:
    // Each run gets the fixture's own home and working folders, so whatever the program writes
    // there can be found afterwards.
    Ran kojin(const QStringList& args) { return test::runProgram(args, home.path(), work.path()); }
    QStringList entries(const QTemporaryDir& d) const {
        // Hidden entries are included, so a dot file or dot folder left by the program also
        // counts; "." and ".." do not.
        return QDir(d.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Google Test builds a new fixture for each test, so both folders start empty, and
    // QTemporaryDir removes them at the end.
    QTemporaryDir work, home;
};

TEST_F(ProgramWithoutDisplay, AnswersHelpAndVersion) {
    const Ran help = kojin({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("使い方: kojin"))) << help.out.toStdString();
    // The per-user folder it names follows XDG_DATA_HOME.
    EXPECT_TRUE(help.out.contains(QStringLiteral("~/data/") + QLatin1String(APP_ID)))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version")));
    const Ran version = kojin({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    // The whole output is compared with what the function returns in the test process, so extra
    // text or a differing line end fails.
    EXPECT_EQ(version.out, versionText());
    // Asking for help or the version must leave nothing in the working folder.
    EXPECT_TRUE(entries(work).isEmpty());
}

TEST_F(ProgramWithoutDisplay, UnknownOptionEndsWithStatusTwoTouchingNothing) {
    // An error has to win over a valid option beside it: "--user-data" before "--bogus" must not
    // create the per-user folder.
    for (const QStringList& args :
         {QStringList{"--bogus"}, QStringList{"--user-data", "--bogus"}, QStringList{"extra"}}) {
        const Ran r = kojin(args);
        EXPECT_EQ(r.status, EXIT_USAGE) << args.join(' ').toStdString();
        // The complaint belongs on the error stream alone, so output that is piped elsewhere stays
        // empty.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("kojin: ")));
        EXPECT_TRUE(r.err.contains(QStringLiteral("kojin --help"))) << r.err.toStdString();
    }
    // The loop checks only fragments; here the complete message is fixed, including the hint on
    // the second line and the final line break.
    EXPECT_EQ(kojin({QStringLiteral("--bogus")}).err,
              QStringLiteral("kojin: 不明なオプションです: --bogus\n"
                             "詳しくは kojin --help を見てください。\n"));
    EXPECT_EQ(kojin({QStringLiteral("--export")}).err,
              QStringLiteral("kojin: --export にはファイルを指定してください\n"
                             "詳しくは kojin --help を見てください。\n"));
    // Every run above shared these two folders, so one check at the end covers them all.
    EXPECT_TRUE(entries(work).isEmpty());
    EXPECT_TRUE(entries(home).isEmpty()) << entries(home).join(' ').toStdString();
}

}  // namespace
}  // namespace adr
