/*
 * Opens the database over a folder holding an old 個人.MDB and checks that its rows are taken over
 * once and that rows stored later survive. Each test copies an old file in, calls start(), and
 * then looks at the messages shown, the rows of 個人2 or whether the old file is still there. The
 * database and the folder carry over between the starts of one test, while messages and globals
 * are reset.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/open_database.h"
#include "base/globals.h"
#include "file_faults.h"
#include "fixtures.h"
#include "store/open_database.h"
#include "store/takeover_record.h"

// QString is in the global namespace, so this must be too: googletest finds PrintTo by
// argument-dependent lookup.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace adr::test {
namespace {

const QString kNames = QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY rowid");
const QStringList kBasicNames = {"ﾀﾅｶ ﾀﾛｳ", "O'Brien", "ポスト"};
const QStringList kStoredSince = {"ﾀﾅｶ ﾀﾛｳ", "O'Brien", "ポスト", "ｱﾀﾗｼｲ1", "ｱﾀﾗｼｲ2"};

const QString kNotDeleted = QStringLiteral(
    "個人.MDBを引き継ぎましたが、削除できませんでした（使用する権限がありません）\r\n"
    "次の起動からは引き継がないので、個人.MDBは削除してかまいません");
const QString kAlreadyTakenOver = QStringLiteral(
    "個人.MDBのデータはすでに引き継いであるため、引き継ぎません\r\n"
    "個人.MDBは削除してかまいません（このプログラムでは削除できませんでした：使用する権限があり"
    "ません）");

class TakenOverOnce : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        initGlobals();
        createDatabaseFile(DB_FILE);
    }
    void TearDown() override {
        // A test may have taken away write permission on the folder, and without it no file inside
        // can be removed, so it is given back before the base class tears down.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ProgramTest::TearDown();
    }
    // Stands for one program start. Messages are emptied first, so a test sees those of this start
    // alone, and the globals are set up anew before the database is opened.
    void start() {
        messages.clear();
        initGlobals();
        OPEN_DATABASE();
        EXPECT_EQ(ended.count, 0);
    }
    void storeTwoMore() {
        sql(QStringLiteral("INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( 'ｱﾀﾗｼｲ1','','' )"));
        sql(QStringLiteral("INSERT INTO 個人2 ( 名前,電話,内容 ) VALUES ( 'ｱﾀﾗｼｲ2','','' )"));
    }
    FileFaults faults;
};

TEST_F(TakenOverOnce, AnOldFileThatCannotBeDeletedIsNotTakenOverAgain) {
    copyTestData("legacy-basic.mdb", "個人.MDB");
    refuseDeleting(QStringLiteral("個人.MDB"));
    start();
    EXPECT_EQ(messages.texts(), QStringList{kNotDeleted});
    EXPECT_EQ(column(kNames), kBasicNames);
    storeTwoMore();

    // Two runs, because the refusal itself must leave the take-over on record for the start after
    // it.
    for (int run = 0; run < 2; ++run) {
        start();
        EXPECT_EQ(messages.texts(), QStringList{kAlreadyTakenOver}) << "once per start";
        EXPECT_EQ(column(kNames), kStoredSince) << "what was stored since stays";
        EXPECT_TRUE(QFile::exists(path("個人.MDB")));
    }

    // Once it can be deleted, the next start deletes it without a word.
    fileCalls() = systemFileCalls();
    start();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(path("個人.MDB")));
    EXPECT_EQ(column(kNames), kStoredSince);
}

TEST_F(TakenOverOnce, InAFolderTheUserCannotChangeNothingIsTakenOverOrLost) {
    // Without a journal the data file cannot be written; the old file stays, whole.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from writing";
    copyTestData("legacy-basic.mdb", "個人.MDB");
    const QStringList before = column(kNames);
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    for (int run = 0; run < 2; ++run) {
        start();
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral(
                      "個人.MDBの表「個人」を引き継げませんでした（書き込みできません）\r\n"
                      "個人.MDBはそのまま残し、今までのデータで続けます")});
        EXPECT_EQ(column(kNames), before);
        EXPECT_EQ(fileBytes(path("個人.MDB")), fileBytes(testDataPath("legacy-basic.mdb")));
    }
}

TEST_F(TakenOverOnce, ACopyOfTheSameFileIsKnownAndAnotherFileIsTakenOver) {
    copyTestData("legacy-basic.mdb", "個人.MDB");
    start();
    ASSERT_FALSE(QFile::exists(path("個人.MDB")));
    storeTwoMore();

    // Copied back with another time and another spelling: the same content.
    copyTestData("legacy-basic.mdb", "個人.mdb");
    // Access and modification time both get a fixed old second, so recognising the file cannot
    // rest on its time.
    const utimbuf times{1000000000, 1000000000};
    ASSERT_EQ(::utime(QFile::encodeName(path("個人.mdb")).constData(), &times), 0);
    start();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(path("個人.mdb"))) << "deleted as the take-over would have";
    EXPECT_EQ(column(kNames), kStoredSince);

    // Another old file is another take-over.
    copyTestData("legacy-multirow.mdb", "個人.MDB");
    start();
    // The second take-over replaces the table's rows: the five in kStoredSince give way to the one
    // from the new file.
    EXPECT_EQ(column(kNames), QStringList({"ｱｵｷ"}));
    EXPECT_FALSE(QFile::exists(path("個人.MDB")));
    // Two records for three copied files: the one put back as 個人.mdb added none, and each record
    // holds the size of its source.
    EXPECT_EQ(
        column(QStringLiteral("SELECT ファイル名 || ' ' || 大きさ FROM 引継ぎ記録 "
                              "ORDER BY rowid")),
        QStringList(
            {QStringLiteral("個人.MDB %1").arg(QFileInfo(testDataPath("legacy-basic.mdb")).size()),
             QStringLiteral("個人.MDB %1")
                 .arg(QFileInfo(testDataPath("legacy-multirow.mdb")).size())}));
}

// A record left by a failed take-over would make later starts treat the old file as done, though
// its data never came in.
TEST_F(TakenOverOnce, AFailedTakeOverRecordsNothing) {
    copyTestData("legacy-duplicate.mdb", "個人.MDB");
    start();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(wasTakenOver(path("個人.MDB")));
    EXPECT_TRUE(QFile::exists(path("個人.MDB")));
}

}  // namespace
}  // namespace adr::test
