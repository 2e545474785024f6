/*
 * Runs the program's start against a folder whose data file is foreign, damaged, complete or
 * absent, then checks the messages shown, the count of program ends, and the exact bytes and names
 * left on disk. Most file images derive from a database the program itself creates: a test alters
 * the bytes in memory, writes them under kDbFile and calls startProgram, or calls the opening or
 * creating step directly. Messages, the end count and the program-ended state outlast a start, so
 * a test that starts more than once resets them in between.
 */
#include "app/open_database.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <functional>
#include <random>

#include "app/screens.h"
#include "base/globals.h"
#include "fixtures.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/file_errors.h"
#include "store/open_database.h"

namespace adr::test {
namespace {

const QString kDbFile = QStringLiteral("ADO_個人.MDB");
const QString kNotADatabase = QStringLiteral("データベースではないか、壊れています");

class OpenDatabase : public ProgramTest {
  protected:
    QStringList entries() const {
        // Hidden and System are listed too, so a leftover dot file or a dangling link shows up as
        // well as a plain file.
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs
    // on.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The bytes of a complete database file of this program.
    QByteArray realDatabaseBytes() {
        initGlobals();
        createDatabaseFile(QStringLiteral("whole.db"));
        const QByteArray bytes = fileBytes(path(QStringLiteral("whole.db")));
        // The scratch file must go, since the tests compare entries() with kDbFile alone.
        QFile::remove(path(QStringLiteral("whole.db")));
        return bytes;
    }
    void expectEndedWithOneMessage(const QString& reason) {
        // Asserted, not expected, because the next line indexes the first message.
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join('\n').toStdString();
        const ShownMessage& m = messages.shown[0];
        EXPECT_TRUE(m.text.startsWith(kDbFile)) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(reason)) << m.text.toStdString();
        EXPECT_EQ(m.buttons, MsgButtons::Ok) << "nothing is asked";
        EXPECT_EQ(ended.count, 1);
        EXPECT_EQ(ADR_MAIN_FORM(), nullptr);
    }
};

// Takes a full path and stands outside the fixture, so that the free function rootPage can use it
// as well.
void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One kind of broken file. The function receives the bytes of a complete database; cases that cut
// it use them, the others ignore them.
struct Damaged {
    const char* what;
    std::function<QByteArray(const QByteArray& realFile)> bytes;
};

// The cuts rest on a page size of 4096: left(4096) keeps the first page and loses the rest,
// left(1000) ends inside that page, and left(100) is exactly the SQLite file header. The empty
// file needs its own case because SQLite itself accepts a file of zero bytes as a new, empty
// database.
const Damaged kDamaged[] = {
    {"random bytes",
     [](const QByteArray&) {
         // A fixed seed gives the same 8192 bytes on each run, so a failure can be repeated.
         std::mt19937 rng(42);
         QByteArray b(8192, '\0');
         for (char& c : b) c = static_cast<char>(rng() & 0xFF);
         return b;
     }},
    {"a text file",
     [](const QByteArray&) { return QStringLiteral("名前,電話\r\nたなか,03-1234\r\n").toUtf8(); }},
    {"a SQLite file cut after its first page",
     [](const QByteArray& real) { return real.left(4096); }},
    {"a SQLite file cut inside its first page",
     [](const QByteArray& real) { return real.left(1000); }},
    {"a SQLite header alone", [](const QByteArray& real) { return real.left(100); }},
    {"an empty file", [](const QByteArray&) { return QByteArray(); }},
};

TEST_F(OpenDatabase, AFileThatIsNoDatabaseIsReportedAndLeftUntouched) {
    const QByteArray real = realDatabaseBytes();
    ASSERT_GT(real.size(), 8192) << "the cuts below must fall inside the file";
    for (const Damaged& d : kDamaged) {
        SCOPED_TRACE(d.what);
        const QByteArray bytes = d.bytes(real);
        QFile::remove(path(kDbFile));
        writeFile(kDbFile, bytes);
        // Messages gather in one list, so without the resets the check for exactly one would fail
        // from the second case on.
        messages.clear();
        ended.count = 0;
        resetProgramEnded();
        startProgram();
        expectEndedWithOneMessage(kNotADatabase);
        EXPECT_EQ(fileBytes(path(kDbFile)), bytes) << "the file is never written";
        EXPECT_EQ(entries(), QStringList({kDbFile})) << "nothing else is left behind";
        DISCARD_WINDOWS();
    }
}

// This file is sound SQLite but lacks the program's tables, so being readable is not enough: it
// gets the same refusal as random bytes.
TEST_F(OpenDatabase, ADatabaseOfAnotherProgramIsNotWrittenInto) {
    {
        // The block ends the connection before the bytes are read, so the snapshot is taken with
        // nothing open on the file.
        Connection other = Connection::create(path(kDbFile));
        other.execute(QStringLiteral("CREATE TABLE notes ( body TEXT )"));
        other.execute(QStringLiteral("INSERT INTO notes VALUES ('keep me')"));
    }
    const QByteArray before = fileBytes(path(kDbFile));
    startProgram();
    expectEndedWithOneMessage(kNotADatabase);
    EXPECT_EQ(fileBytes(path(kDbFile)), before);
    EXPECT_EQ(entries(), QStringList({kDbFile}));
}

TEST_F(OpenDatabase, OpeningAnExistingFileAsksNothingAndWritesNothing) {
    writeFile(kDbFile, realDatabaseBytes());
    const QByteArray before = fileBytes(path(kDbFile));
    initGlobals();
    // Called directly instead of through startProgram, so the checks below concern the opening
    // step alone.
    OPEN_DATABASE();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(ended.count, 0);
    // Comparing bytes also catches a write that alters no row, since SQLite raises a change
    // counter in the header when it commits.
    EXPECT_EQ(fileBytes(path(kDbFile)), before);
    EXPECT_EQ(entries(), QStringList({kDbFile}));
}

TEST_F(OpenDatabase, CreationNeverReplacesAFileThatIsThere) {
    const QByteArray text = QByteArrayLiteral("not a database");
    writeFile(kDbFile, text);
    initGlobals();
    // Called directly, without the question a start asks first. The taken name itself stops the
    // creation, as a FileError and not a DbError, whatever the file holds.
    EXPECT_THROW(createDatabaseFile(kDbFile), FileError);
    EXPECT_EQ(fileBytes(path(kDbFile)), text);
    EXPECT_EQ(entries(), QStringList({kDbFile})) << "the file being built is removed";
}

TEST_F(OpenDatabase, CreationInAReadOnlyDirectoryLeavesNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from writing";
    // Read and execute stay, so the folder can still be entered and listed; only making or
    // removing names in it fails.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    startProgram();
    // Write permission returns before the first ASSERT, which would leave the test at once and
    // keep the folder locked against its own removal.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join('\n').toStdString();
    // The first message offers to create the missing file; the second, after the offer is
    // accepted, reports that creation failed.
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_TRUE(messages.shown[1].text.startsWith(kDbFile)) << messages.shown[1].text.toStdString();
    EXPECT_EQ(ended.count, 1);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
}

// Caps the size of files this process may write, for as long as it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. It is ignored before the limit drops, so
        // a write beyond the limit fails with EFBIG and the program's own error handling runs.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as saved, which lets the destructor
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undone in reverse order: the limit is lifted while the signal is still ignored, so at no
    // moment can a write meet both the cap and the old handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // False when the limit could not be set. Creation would then simply succeed, so a test must
    // check this before it starts the program.
    bool ok() const { return ok_; }

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST_F(OpenDatabase, CreationThatFailsHalfWayLeavesNoHalfFile) {
    // A write that fails part way (as on a full disk) also stops root.
    {
        // A complete file is larger than 8192 bytes, as an earlier test asserts, so a cap of 4096
        // stops the creation after it has begun. The block lifts the cap before the second start
        // below.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        startProgram();
    }
    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("ADO_個人.MDBが見つかりません､新規作成しますか?"));
    EXPECT_TRUE(messages.shown[1].text.startsWith(kDbFile)) << messages.shown[1].text.toStdString();
    EXPECT_EQ(messages.shown[1].buttons, MsgButtons::Ok);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ADR_MAIN_FORM(), nullptr);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();

    // Once the disk has room the next start creates it as usual.
    messages.clear();
    ended.count = 0;
    resetProgramEnded();
    startProgram();
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(entries(), QStringList({kDbFile}));
}

// The header's user_version, which tells a start that the name index was built
// under another collator: the start would rebuild it.
QByteArray withOtherUserVersion(QByteArray file) {
    // SQLite stores user_version as four big-endian bytes from offset 60. An xor with a nonzero
    // mask changes the byte whatever it held, so the result always differs from the version the
    // program wrote. The image must be longer than 60 bytes.
    file[60] = static_cast<char>(file[60] ^ 0x5a);
    return file;
}

// The root page of a table or index of a database image, from a copy on disk.
int rootPage(const QString& dir, const QByteArray& file, const QString& name) {
    const QString copy = QDir(dir).filePath(QStringLiteral("root-page.db"));
    writeFileBytes(copy, file);
    int page = 0;
    {
        // The block closes the copy before it is removed.
        Connection db = Connection::create(copy);
        page =
            db.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {name})
                .toInt();
    }
    QFile::remove(copy);
    return page;
}

TEST_F(OpenDatabase, ADamagedFileIsRefusedInJapaneseAndLeftByteForByte) {
    // Each gives the start something to write before checking would: the name
    // index to rebuild for another user_version, or a settings table to make.
    struct Case {
        const char* what;
        std::function<QByteArray(const QByteArray&)> damage;
        const char* reason;
        // True gives the start an index to rebuild. A case whose missing table is already
        // something to write sets it to false, so that this reason is tested alone.
        bool otherUserVersion = true;
    };
    const QByteArray real = realDatabaseBytes();
    // The real file after `statements`, run on a copy of it.
    const auto changed = [&](const QStringList& statements) {
        const QString other = path(QStringLiteral("other.db"));
        writeFileBytes(other, real);
        {
            // The connection ends with this block, so the bytes read next hold the result of all
            // the statements.
            Connection db = Connection::create(other);
            for (const QString& st : statements) db.execute(st);
        }
        const QByteArray bytes = fileBytes(other);
        QFile::remove(other);
        return bytes;
    };
    const auto breakNameIndex = [&](QByteArray d) {
        const int page = rootPage(dir.path(), d, QStringLiteral("名前"));
        // Pages count from 1, so page 5 would begin at (5 - 1) * 4096 = 16384. The first byte of a
        // b-tree page is its type. An index root is never page 1, which holds the schema table, so
        // the file header stays intact.
        d[(page - 1) * 4096] = 0x7f;  // no b-tree page type
        return d;
    };
    const Case cases[] = {
        {"a broken page of the name index", breakNameIndex, "データベースではないか、壊れています"},
        {"a colour table without its columns",
         [&](const QByteArray&) {
             return changed({QStringLiteral("DROP TABLE 設定"),
                             QStringLiteral("CREATE TABLE 設定 ( PW TEXT )")});
         },
         "表「設定」に列「画面背景」がありません"},
        {"a broken name index and no colour table, which the start would make",
         [&](const QByteArray&) {
             // The root page is looked up in the image made after the drop, not in the original,
             // so the byte broken belongs to the index as it lies in that image.
             return breakNameIndex(changed({QStringLiteral("DROP TABLE 設定")}));
         },
         "データベースではないか、壊れています", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray damaged = c.damage(real);
        const QByteArray bytes = c.otherUserVersion ? withOtherUserVersion(damaged) : damaged;
        QFile::remove(path(kDbFile));
        writeFile(kDbFile, bytes);
        messages.clear();
        ended.count = 0;
        resetProgramEnded();
        startProgram();
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join('\n').toStdString();
        // The whole text is compared, so a different reason, or engine text added to it, fails the
        // case.
        EXPECT_EQ(messages.shown[0].text,
                  QStringLiteral("ADO_個人.MDBを開けないため処理を続行できないので終了します（%1）")
                      .arg(QString::fromUtf8(c.reason)));
        EXPECT_EQ(ended.count, 1);
        EXPECT_EQ(fileBytes(path(kDbFile)), bytes) << "the file is never written";
        EXPECT_EQ(entries(), QStringList({kDbFile}));
        DISCARD_WINDOWS();
    }
}

TEST(DbErrorReason, NeverShowsTheEnginesEnglishText) {
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    // 1 to 28 are SQLite's primary error codes. Each is paired with an English engine text, which
    // reason() must not pass through even for a code it has no special wording for.
    for (int code = 1; code <= 28; ++code) {
        const DbError e(code, QStringLiteral("table 設定 already exists"));
        EXPECT_FALSE(e.reason().contains(latin)) << code << " " << e.reason().toStdString();
    }
    // Here the reason is drawn from the engine's text: the table name is kept and the schema
    // prefix "main." is dropped.
    EXPECT_EQ(DbError(SQLITE_ERROR, QStringLiteral("no such table: main.個人2")).reason(),
              QStringLiteral("表「個人2」がありません"));
    for (const int err : {EACCES, EIO, ENOSPC, EXDEV, EMLINK, ELOOP, 0})
        EXPECT_FALSE(fileErrorReason(err).contains(latin)) << err;
}

}  // namespace
}  // namespace adr::test
