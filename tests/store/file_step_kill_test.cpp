#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <vector>

#include "app/open_database.h"
#include "base/globals.h"
#include "file_faults.h"
#include "fixtures.h"
#include "store/connection.h"
#include "store/file_names.h"
#include "store/open_database.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace adr::test {
namespace {

using Steps = std::vector<FileStep>;

const QString kPersons = QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY rowid");
const QStringList kStartingNames = {"ｺｼﾞﾝｶﾝﾘ",   "ｲﾁﾗﾝｶﾞﾒﾝ", "ﾆｭｳﾘｮｸｶﾞﾒﾝ",
                                    "ﾊｲｼｮｸｶﾞﾒﾝ", "ﾍﾙﾌﾟ",     "ﾚﾝﾗｸｻｷ"};
const QStringList kBasicNames = {"ﾀﾅｶ ﾀﾛｳ", "O'Brien", "ポスト"};
const QStringList kCurrentJetNames = {"ﾔﾏﾀﾞ ﾊﾅｺ", "ｽｽﾞｷ", "ﾜﾀﾅﾍﾞ", "ｶﾄｳ"};

enum class Links { Present, Missing };

// Each case stops a start at every file step in turn, as a kill or a power cut
// would, and then starts again: the user's data is under the data file's name
// or the previous state is, never an empty or part file.
class FileStepKill : public ProgramTest, public testing::WithParamInterface<Links> {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        initGlobals();
        if (GetParam() == Links::Missing) fileCalls().link = &linkMissing;
    }
    void TearDown() override {
        setFileStepHook(nullptr);
        ProgramTest::TearDown();
    }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    void clearFolder() {
        for (const QString& e : entries()) QFile::remove(path(e));
    }
    void start() {
        messages.clear();
        ended.count = 0;
        resetProgramEnded();
        initGlobals();
        OPEN_DATABASE();
    }
    // The names under the data file's name, or nothing when no such file is there.
    std::optional<QStringList> dataFileNames() {
        initGlobals();
        if (!findInWorkingDir(DB_FILE)) return std::nullopt;
        try {
            checkDatabaseFile();
            return column(kPersons, DB_FILE);
        } catch (const DbError& e) {
            return QStringList{QStringLiteral("<refused: %1>").arg(e.reason())};
        }
    }
    // Stops the start that `prepare` sets up at its first, second, ... step until
    // one runs to its end, checking after each. Returns the steps stopped at.
    Steps stopAtEveryStep(const std::function<void()>& prepare,
                          const std::function<void(FileStep)>& checkAfterKill) {
        Steps stopped;
        for (int n = 1; n < 20; ++n) {
            clearFolder();
            prepare();
            const ChildRun run = runStoppedAt(n, [this] { start(); });
            if (!run.killed) break;
            SCOPED_TRACE(testing::Message() << "stopped at step " << n);
            stopped.push_back(run.step);
            checkAfterKill(run.step);
        }
        return stopped;
    }
    FileFaults faults;
};

TEST_P(FileStepKill, Creation) {
    const Steps stopped = stopAtEveryStep(
        [] {},
        [&](FileStep) {
            const auto names = dataFileNames();
            if (names) {
                EXPECT_EQ(*names, kStartingNames) << "a part file under the data file's name";
            }
            start();
            EXPECT_EQ(ended.count, 0) << messages.texts().join('\n').toStdString();
            EXPECT_EQ(messages.shown.size(), names ? 0u : 1u)
                << "asked only when there was no file";
            EXPECT_EQ(dataFileNames(), kStartingNames);
            EXPECT_EQ(entries(), QStringList({DB_FILE})) << "temporaries are gone";
        });
    EXPECT_EQ(stopped, (Steps{FileStep::NewFileBuilt, FileStep::NewFilePlaced}));
}

TEST_P(FileStepKill, TakeOver) {
    const Steps stopped = stopAtEveryStep(
        [&] {
            initGlobals();
            createDatabaseFile(DB_FILE);
            copyTestData("legacy-basic.mdb", "個人.MDB");
        },
        [&](FileStep) {
            const auto names = dataFileNames();
            ASSERT_TRUE(names);
            EXPECT_TRUE(*names == kStartingNames || *names == kBasicNames)
                << names->join(' ').toStdString();
            start();
            EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
            EXPECT_EQ(dataFileNames(), kBasicNames);
            EXPECT_EQ(entries(), QStringList({DB_FILE})) << "the old file is gone";
        });
    EXPECT_EQ(stopped, (Steps{FileStep::OldFileToRemove, FileStep::OldFileRemoved}));
}

TEST_P(FileStepKill, ConversionOfAJetDataFile) {
    const QByteArray jet = fileBytes(testDataPath("current-jet.mdb"));
    const Steps stopped = stopAtEveryStep(
        [&] {
            copyTestData("current-jet.mdb", "ADO_個人.MDB");
            ASSERT_EQ(::chmod(QFile::encodeName(path(DB_FILE)).constData(), 0644), 0);
        },
        [&](FileStep) {
            // The Jet file as it was, or the whole converted one.
            const bool stillJet = fileBytes(path(DB_FILE)) == jet;
            if (!stillJet) {
                EXPECT_EQ(dataFileNames(), kCurrentJetNames);
            }
            EXPECT_EQ(modeOf(path(DB_FILE)), 0644) << "changed through the backup's name";
            for (const QString& e : entries().filter(QStringLiteral(".jet-backup")))
                EXPECT_EQ(fileBytes(path(e)), jet) << "a part backup " << e.toStdString();
            start();
            EXPECT_EQ(ended.count, 0) << messages.texts().join('\n').toStdString();
            EXPECT_EQ(messages.shown.size(), stillJet ? 1u : 0u);
            EXPECT_EQ(dataFileNames(), kCurrentJetNames);
            // A backup the stopped start made is used again, not joined by a second.
            EXPECT_EQ(entries().filter(QStringLiteral(".jet-backup")),
                      QStringList({"ADO_個人.MDB.jet-backup"}));
            EXPECT_EQ(fileBytes(path(QStringLiteral("ADO_個人.MDB.jet-backup"))), jet);
            EXPECT_EQ(modeOf(path(QStringLiteral("ADO_個人.MDB.jet-backup"))), 0600);
            EXPECT_EQ(modeOf(path(DB_FILE)), 0644);
            EXPECT_EQ(entries().filter(QRegularExpression(QStringLiteral("^\\."))), QStringList())
                << "temporaries are gone";
        });
    EXPECT_EQ(stopped,
              (Steps{FileStep::NewFileBuilt, FileStep::BackupNamed, FileStep::NewFilePlaced}));
}

// No file data is written once the new file is complete: the limit below
// stops the process (SIGXFSZ) at the first byte, as a kill in the middle of a
// copy would.
TEST_P(FileStepKill, NothingIsWrittenIntoAFinalNameWhileFilesArePlaced) {
    const auto limitWrites = [](FileStep step) {
        if (step != FileStep::NewFileBuilt) return;
        const rlimit none{0, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::signal(SIGXFSZ, SIG_DFL);
    };
    initGlobals();
    const ChildRun creation = runStoppedAt(
        0, [this] { start(); }, limitWrites);
    EXPECT_FALSE(creation.killed) << "the new file was copied, not given its name";
    const auto created = dataFileNames();
    if (created) {
        EXPECT_EQ(*created, kStartingNames);
    }

    clearFolder();
    copyTestData("current-jet.mdb", "ADO_個人.MDB");
    const QByteArray jet = fileBytes(path(DB_FILE));
    const ChildRun conversion = runStoppedAt(
        0, [this] { start(); }, limitWrites);
    // Without hard links the backup is a copy, written before it has its name.
    EXPECT_EQ(conversion.killed, GetParam() == Links::Missing);
    if (conversion.killed) {
        EXPECT_EQ(fileBytes(path(DB_FILE)), jet);
        EXPECT_EQ(entries().filter(QStringLiteral(".jet-backup")), QStringList());
    }
    start();
    EXPECT_EQ(dataFileNames(), kCurrentJetNames);
}

INSTANTIATE_TEST_SUITE_P(Links, FileStepKill, testing::Values(Links::Present, Links::Missing),
                         [](const testing::TestParamInfo<Links>& i) {
                             return i.param == Links::Present ? "HardLinks" : "NoHardLinks";
                         });

}  // namespace
}  // namespace adr::test
