/*
 * Checks what is left in the data folder, and with which modes, after the program creates,
 * converts, takes over or backs up a database file. The tests run real starts or call the store
 * functions directly, then compare folder listings, permission bits and bytes. Replacing entries
 * of fileCalls() makes hard links or the no-replace rename unavailable, which sends the same calls
 * down their other paths. Such a replacement has to be in place before the call under test.
 */
#include "store/file_steps.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/open_database.h"
#include "base/globals.h"
#include "file_faults.h"
#include "fixtures.h"
#include "jet_fixtures.h"
#include "store/file_errors.h"
#include "store/open_database.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace adr::test {
namespace {

class FileSteps : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        savedUmask = ::umask(022);  // the usual one, which lets others read
        initGlobals();
    }
    void TearDown() override {
        ::umask(savedUmask);
        ProgramTest::TearDown();
    }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    void touch(const QString& name, const QByteArray& bytes = "x") {
        ASSERT_TRUE(writeFile(path(name), bytes));
    }
    mode_t savedUmask = 0;
    FileFaults faults;
};

// The pid of a process that has ended and been reaped.
qint64 endedPid() {
    // The child leaves through _exit, so it runs none of the exit handlers inherited from the test
    // program. Waiting for it matters: until it is reaped, a zombie still holds its pid and would
    // look like a running process.
    const pid_t pid = ::fork();
    if (pid == 0) _exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(FileSteps, StaleTemporariesOfTheDataFileAreRemovedAtStartAndNothingElse) {
    const qint64 dead = endedPid();
    const qint64 own = QCoreApplication::applicationPid();
    const QStringList stale = {
        QStringLiteral(".ADO_個人.MDB.%1.new").arg(dead),
        QStringLiteral(".ADO_個人.MDB.%1.new-journal").arg(dead),
        QStringLiteral(".Ado_個人.mdb.%1.backup").arg(dead),
        QStringLiteral(".ADO_個人.MDB.%1.new").arg(own),  // ours before we had the number
    };
    // Each of these misses one condition for removal: its process still runs, the number has a
    // letter before it, the leading dot is missing, it belongs to another file, or its ending is
    // unknown or has more after it.
    const QStringList kept = {
        QStringLiteral(".ADO_個人.MDB.1.new"),  // a process that runs
        QStringLiteral(".ADO_個人.MDB.%1.new").arg(getppid()),
        QStringLiteral(".ADO_個人.MDB.x%1.new").arg(dead),
        QStringLiteral("ADO_個人.MDB.%1.new").arg(dead),
        QStringLiteral(".個人.MDB.%1.new").arg(dead),
        QStringLiteral(".ADO_個人.MDB.%1.old").arg(dead),
        QStringLiteral(".ADO_個人.MDB.%1.new.txt").arg(dead),
    };
    for (const QString& n : stale + kept) touch(n);
    startProgram();
    EXPECT_EQ(ended.count, 0);
    QStringList expected = kept;
    // The folder held no data file, so the start also creates one.
    expected << DB_FILE;
    expected.sort();
    EXPECT_EQ(entries(), expected);
}

TEST_F(FileSteps, CreatedFilesAreTheOwnersOnlyWhateverTheUmask) {
    // The modes are read inside the callback, while the database is still under its temporary
    // name. They start at -1 so that a callback that never runs fails the checks. Under umask 022
    // a file opened with the usual 0666 would show 0644, not 0600.
    int tempMode = -1, journalMode = -1;
    createDatabaseFile(DB_FILE, [&](Connection&) {
        const QString temp = temporaryPath(DB_FILE, QStringLiteral("new"));
        tempMode = modeOf(temp);
        journalMode = modeOf(temp + QStringLiteral("-journal"));
    });
    EXPECT_EQ(tempMode, 0600);
    EXPECT_EQ(journalMode, 0600) << "the journal of the file being built";
    EXPECT_EQ(modeOf(path(DB_FILE)), 0600);

    // Made the same way without hard links.
    QFile::remove(path(DB_FILE));
    fileCalls().link = &linkMissing;
    createDatabaseFile(DB_FILE);
    EXPECT_EQ(modeOf(path(DB_FILE)), 0600);
    EXPECT_EQ(entries(), QStringList({DB_FILE}));
}

TEST_F(FileSteps, AnExistingDataFileKeepsItsMode) {
    createDatabaseFile(DB_FILE);
    // 0640 is neither the 0600 of a created file nor the 0644 the umask would give, so a data file
    // replaced by a new one without copying its mode would show.
    ASSERT_EQ(::chmod(QFile::encodeName(path(DB_FILE)).constData(), 0640), 0);
    copyTestData("legacy-basic.mdb", "個人.MDB");
    startProgram();  // opens and takes over: both write into it
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(modeOf(path(DB_FILE)), 0640);
}

TEST_F(FileSteps, AConvertedJetFileKeepsItsModeAndItsBackupIsPrivate) {
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        for (const QString& e : entries()) QFile::remove(path(e));
        fileCalls().link = links ? systemFileCalls().link : &linkMissing;
        copyTestData("current-jet.mdb", "ADO_個人.MDB");
        ASSERT_EQ(::chmod(QFile::encodeName(path(DB_FILE)).constData(), 0640), 0);
        messages.clear();
        initGlobals();
        OPEN_DATABASE();
        ASSERT_EQ(ended.count, 0) << messages.texts().join('\n').toStdString();
        // With hard links the backup starts as a second name of the old data file and shares its
        // mode. Making it 0600 while the data file's name still led to the same file would change
        // both, so the two modes checked here can differ only once the names lead to separate
        // files.
        EXPECT_EQ(modeOf(path(DB_FILE)), 0640);
        EXPECT_EQ(modeOf(path(QStringLiteral("ADO_個人.MDB.jet-backup"))), 0600);
        EXPECT_EQ(fileBytes(path(QStringLiteral("ADO_個人.MDB.jet-backup"))),
                  fileBytes(testDataPath("current-jet.mdb")));
        EXPECT_EQ(entries(), QStringList({"ADO_個人.MDB", "ADO_個人.MDB.jet-backup"}));
    }
}

TEST_F(FileSteps, WithoutHardLinksANewFileIsRenamedIntoPlaceNeverOverAFile) {
    fileCalls().link = &linkMissing;
    createDatabaseFile(DB_FILE);
    EXPECT_EQ(entries(), QStringList({DB_FILE}));
    const QByteArray bytes = fileBytes(path(DB_FILE));
    // The name is taken now, so creation throws; the bytes and the listing then show that the old
    // file was not touched and the temporary was removed.
    EXPECT_THROW(createDatabaseFile(DB_FILE), FileError);
    EXPECT_EQ(fileBytes(path(DB_FILE)), bytes);
    EXPECT_EQ(entries(), QStringList({DB_FILE}));
}

TEST_F(FileSteps, WithoutHardLinksOrANoReplaceRenameNothingIsCreated) {
    fileCalls().link = &linkMissing;
    fileCalls().renameNoReplace = &renameNoReplaceMissing;
    startProgram();
    // The first message is the one a start without a data file shows before creating it; the
    // second reports the failure.
    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(messages.shown[1].text,
              QStringLiteral("ADO_個人.MDBを作成できないため処理を続行できないので終了します（"
                             "このフォルダーのファイルシステムではファイルを安全に置けません）"));
    EXPECT_EQ(ended.count, 1);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();

    // A Jet data file is then left as it is: its backup could not be named either.
    copyTestData("current-jet.mdb", "ADO_個人.MDB");
    messages.clear();
    // The first start ended the program, so that state is reset before another start is tried.
    ended.count = 0;
    resetProgramEnded();
    startProgram();
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(fileBytes(path(DB_FILE)), fileBytes(testDataPath("current-jet.mdb")));
    EXPECT_EQ(entries(), QStringList({DB_FILE}));
}

TEST_F(FileSteps, ABackupIsASecondNameOrAWholeCopyNeverAPartOne) {
    QByteArray bytes(300000, '\0');
    // The second term keeps blocks from looking alike: i * 7 alone repeats every 256 bytes, but
    // here byte 0 is 0 and byte 256 is 1792 + 1, stored as 1. A copy with a block repeated or out
    // of place would therefore differ.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    touch(QStringLiteral("data"), bytes);
    EXPECT_EQ(makeBackupName(path(QStringLiteral("data")), path(QStringLiteral("linked"))), 0);
    EXPECT_TRUE(sameFile(path(QStringLiteral("data")), path(QStringLiteral("linked"))));
    // The result is 0 or an errno value. A taken name is refused even when it already leads to the
    // same file.
    EXPECT_EQ(makeBackupName(path(QStringLiteral("data")), path(QStringLiteral("linked"))), EEXIST);

    fileCalls().link = &linkMissing;
    EXPECT_EQ(makeBackupName(path(QStringLiteral("data")), path(QStringLiteral("copied"))), 0);
    EXPECT_FALSE(sameFile(path(QStringLiteral("data")), path(QStringLiteral("copied"))));
    EXPECT_EQ(fileBytes(path(QStringLiteral("copied"))), bytes);
    EXPECT_EQ(modeOf(path(QStringLiteral("copied"))), 0600);
    EXPECT_EQ(makeBackupName(path(QStringLiteral("data")), path(QStringLiteral("copied"))), EEXIST);
    EXPECT_EQ(entries(), QStringList({"copied", "data", "linked"})) << "no temporary stays";
}

}  // namespace
}  // namespace adr::test
