// What `cmake --install` puts in place, checked in a temporary DESTDIR with the
// validators desktops and software centres use; and the Debian package's
// control data.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "build_paths.h"

namespace {

// Result of one child process. A status of -1 covers a program that did not start, ran out of time
// or crashed, so comparing status with 0 catches these as well as an ordinary failing exit code.
struct Ran {
    int status = -1;
    QString out;
};

Ran run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    // Error output joins standard output in one stream, so validator messages reach the failure
    // text, and a test that wants empty output covers both streams.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Ran r;
    // Either wait failing leaves status at its initial -1 and replaces the output by a short note.
    // A child still running after timeoutMs is killed when p is destroyed on return.
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        r.out = QStringLiteral("could not run ") + program;
        return r;
    }
    // exitCode() means something only after a normal exit; a crash is therefore mapped to -1 here.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

const QString kId = QStringLiteral(ADR_APP_ID_TEXT);

// One install under /usr into a temporary DESTDIR for every test of this file.
class Installed : public ::testing::Test {
  protected:
    // Runs once, before the first test of the fixture. The outcome is only kept here;
    // HoldsEveryFile is the test that asserts it, while the others read the installed tree.
    static void SetUpTestSuite() {
        root = new QTemporaryDir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the prefix: files land in <temporary dir>/usr/... and the
        // machine's own /usr is not written to.
        env.insert(QStringLiteral("DESTDIR"), root->path());
        const Ran r = run(QStringLiteral(ADR_CMAKE_COMMAND),
                          {QStringLiteral("--install"), QStringLiteral(ADR_BUILD_DIR),
                           QStringLiteral("--prefix"), QStringLiteral("/usr")},
                          env);
        // Status and output share one string, for example "0 -- Installing: ..." on success or "-1
        // could not run ..." when the command did not start.
        installLog = new QString(QString::number(r.status) + QLatin1Char(' ') + r.out);
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the installed tree from disk.
        delete root;
        delete installLog;
    }
    // Takes a path relative to /usr, without a leading slash. It dereferences root, so it may be
    // called only between the suite's set-up and tear-down.
    static QString at(const QString& path) { return root->path() + QStringLiteral("/usr/") + path; }

    static QTemporaryDir* root;
    static QString* installLog;
};
QTemporaryDir* Installed::root = nullptr;
QString* Installed::installLog = nullptr;

TEST_F(Installed, HoldsEveryFile) {
    // Stops at once if the install failed, showing its log instead of a list of missing files.
    ASSERT_TRUE(installLog->startsWith(QStringLiteral("0 "))) << installLog->toStdString();
    const QStringList files = {
        QStringLiteral("bin/kojin"),
        QStringLiteral("lib/kojin/kojin_collation.so"),
        QStringLiteral("share/applications/%1.desktop").arg(kId),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kId),
        QStringLiteral("share/icons/hicolor/48x48/apps/%1.png").arg(kId),
        QStringLiteral("share/icons/hicolor/256x256/apps/%1.png").arg(kId),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kId),
        QStringLiteral("share/man/man1/kojin.1.gz"),
        QStringLiteral("share/doc/kojin/copyright"),
        QStringLiteral("share/doc/kojin/changelog.gz"),
    };
    for (const QString& f : files) EXPECT_TRUE(QFileInfo(at(f)).isFile()) << f.toStdString();
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("bin/kojin"))).isExecutable());

    // Nothing else: no test program, no header, no build file.
    QStringList all;
    // The walk starts at the DESTDIR root, not at usr, so that a file put elsewhere is found too.
    // The 5 extra characters are "/usr/": with a root of "/tmp/x", "/tmp/x/usr/bin/kojin".mid(11)
    // gives "bin/kojin".
    for (QDirIterator it(root->path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        all << it.next().mid(root->path().size() + 5);
    // Directory iteration has no fixed order, so both lists are sorted before they are compared. A
    // new installed file has to be added to files above, or this equality fails.
    all.sort();
    QStringList expected = files;
    expected.sort();
    EXPECT_EQ(all, expected);
}

TEST_F(Installed, IconsHaveTheirSizes) {
    for (int size : {48, 256}) {
        // The first arg() fills both %1 markers, giving "48x48/apps/%2.png"; the second then fills
        // the id.
        const QImage png(
            at(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId)));
        // An image that is missing or cannot be decoded loads as a null QImage of size 0 x 0, so
        // this line also checks that loading worked.
        EXPECT_EQ(png.size(), QSize(size, size));
        EXPECT_TRUE(png.hasAlphaChannel());
    }
    QFile svg(at(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kId)));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
}

TEST_F(Installed, DesktopEntryValidatesAndStartsInThePerUserFolder) {
    const QString desktop = at(QStringLiteral("share/applications/%1.desktop").arg(kId));
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator is a failure, not a skip: otherwise a machine without it would pass with
    // nothing checked.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-utils is not installed (scripts/setup.sh)";
    const Ran r = run(validator, {desktop});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    // The validator can print hints and still exit with 0, hence the separate demand for empty
    // output.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();  // no hints either

    QFile file(desktop);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Keys by group: the actions have an Exec of their own.
    QMap<QString, QMap<QString, QString>> groups;
    QString group;
    // A small parser for the key file. A line in brackets switches the group; other lines are
    // stored under the group seen last. "Name[ja]=..." is no header, as it does not start with a
    // bracket.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Splits at the first "=", so a value may hold more of them: "Exec=kojin --user-data %F"
        // has eq = 4 and its value starts at 5. Blank lines give -1 and are passed over.
        if (eq > 0) groups[group].insert(line.left(eq), line.mid(eq + 1));
    }
    // value() returns an empty map for an absent group and an empty string for an absent key, so
    // anything missing shows up as a failed comparison below.
    const QMap<QString, QString> entry = groups.value(QStringLiteral("Desktop Entry"));
    // Files opened from a file manager come as arguments, offered for import.
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("kojin --user-data %F"));
    EXPECT_EQ(entry.value(QStringLiteral("MimeType")), QStringLiteral("text/vcard;text/csv;"));
    // A bare name without path or extension: desktops look it up in the icon theme, where the
    // hicolor files of the same name are installed.
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), kId);
    EXPECT_EQ(entry.value(QStringLiteral("Name[ja]")), QStringLiteral("個人情報"));
    EXPECT_EQ(entry.value(QStringLiteral("Categories")),
              QStringLiteral("Office;ContactManagement;"));
    for (const char* key : {"Name", "GenericName", "Comment", "GenericName[ja]", "Comment[ja]"})
        EXPECT_FALSE(entry.value(QLatin1String(key)).isEmpty()) << key;
    // The sync account is set up from the menu entry's action, in the same folder.
    EXPECT_EQ(entry.value(QStringLiteral("Actions")), QStringLiteral("sync-settings;"));
    // The group name has to end in the very id listed under Actions, or a desktop finds no command
    // for it.
    const QMap<QString, QString> action =
        groups.value(QStringLiteral("Desktop Action sync-settings"));
    EXPECT_EQ(action.value(QStringLiteral("Exec")),
              QStringLiteral("kojin --user-data --sync-settings"));
    EXPECT_EQ(action.value(QStringLiteral("Name[ja]")), QStringLiteral("同期の設定"));
}

TEST_F(Installed, MetainfoValidatesAndNamesThisRelease) {
    const QString metainfo = at(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kId));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    ASSERT_FALSE(validator.isEmpty()) << "appstream is not installed (scripts/setup.sh)";
    // --no-net keeps the validator from fetching the links in the file, so the result does not
    // depend on a connection.
    const Ran r =
        run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();

    QFile f(metainfo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("<id>%1</id>").arg(kId)));
    EXPECT_TRUE(xml.contains(
        QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(kId)));
    // The searched text stops after the version, so further attributes of the release element do
    // not matter. Raising the project version without adding a release entry fails here.
    EXPECT_TRUE(xml.contains(
        QStringLiteral("<release version=\"%1\"").arg(QStringLiteral(ADR_PROJECT_VERSION))));
}

TEST_F(Installed, ManualPageFormats) {
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    // Unlike the validators above, a missing man command only skips the test.
    if (man.isEmpty()) GTEST_SKIP() << "no man command";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width keeps line breaks independent of the terminal the tests run in.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
    env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    // -l formats the given file itself instead of searching the manual path for an installed page.
    const Ran r =
        run(man, {QStringLiteral("-l"), at(QStringLiteral("share/man/man1/kojin.1.gz"))}, env);
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    for (const char* text :
         {"--user-data", "--help", "--version", "ADO_個人.MDB", "kojin_collation"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(text))) << text;
}

// The package, built from this build's install, and what its control file says.
TEST(DebianPackage, DependsOnTheLibrariesItLinksAndTheFont) {
    QTemporaryDir out;
    // CPack reads the configuration generated in the build directory and, through -B, writes into
    // the temporary directory. Packaging gets 300000 ms, five minutes, instead of the default two.
    const Ran built =
        run(QStringLiteral(ADR_CPACK_COMMAND),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             QStringLiteral(ADR_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out.path()},
            QProcessEnvironment::systemEnvironment(), 300000);
    ASSERT_EQ(built.status, 0) << built.out.toStdString();
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")});
    // Exactly one package is wanted: with none, front() below would be invalid, and with several
    // it would pick one by name order alone.
    ASSERT_EQ(debs.size(), 1) << built.out.toStdString();
    const QString deb = out.filePath(debs.front());
    EXPECT_TRUE(
        debs.front().startsWith(QStringLiteral("kojin_") + QStringLiteral(ADR_PROJECT_VERSION)));

    // With a single field named, -f prints just that field's value, without its name.
    const Ran depends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    ASSERT_EQ(depends.status, 0) << depends.out.toStdString();
    // Names are matched as substrings, so "libicu" accepts whatever version number the
    // distribution appends to it.
    for (const char* package :
         {"libqt6widgets6", "libqt6network6", "libsqlite3-0", "libicu", "libmdb3", "libc6",
          "fonts-noto-cjk", "fonts-noto-color-emoji", "qt6-qpa-plugins"})
        EXPECT_TRUE(depends.out.contains(QLatin1String(package)))
            << package << " not in: " << depends.out.toStdString();

    // Without the system's certificates no https server could be synced with.
    const Ran recommends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Recommends")});
    EXPECT_TRUE(recommends.out.contains(QLatin1String("ca-certificates")))
        << recommends.out.toStdString();

    // No maintainer scripts: the package installs no library of the linker's path.
    const Ran control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb});
    // -I lists the members of the control archive beside the control file, so a maintainer script
    // would show up by name.
    EXPECT_FALSE(control.out.contains(QLatin1String("postinst"))) << control.out.toStdString();
    EXPECT_FALSE(control.out.contains(QLatin1String("postrm"))) << control.out.toStdString();

    // Debian's own checks: not one error or warning.
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty()) {
        // Records the failure without leaving the test, so the package contents below are still
        // checked.
        ADD_FAILURE() << "lintian is not installed (scripts/setup.sh installs it)";
    } else {
        const Ran checked = run(lintian, {deb}, QProcessEnvironment::systemEnvironment(), 300000);
        QStringList findings;
        // Findings are taken from the line prefixes, not from the exit status; other kinds of
        // line, such as informational tags, are ignored.
        for (const QString& line : checked.out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
                findings << line;
        EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
        // Without this, a lintian that crashed or timed out would leave no findings and pass.
        EXPECT_NE(checked.status, -1) << checked.out.toStdString();
    }

    // -c lists members as the archive stores them, with a leading "./", which is why the expected
    // paths carry it.
    const Ran contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    for (const QString& path :
         {QStringLiteral("./usr/bin/kojin"), QStringLiteral("./usr/lib/kojin/kojin_collation.so"),
          QStringLiteral("./usr/share/applications/%1.desktop").arg(kId),
          QStringLiteral("./usr/share/metainfo/%1.metainfo.xml").arg(kId),
          QStringLiteral("./usr/share/doc/kojin/copyright")})
        EXPECT_TRUE(contents.out.contains(path)) << path.toStdString();
}

}  // namespace
