#include "store/file_names.h"

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>

#include "fixtures.h"

namespace adr::test {
namespace {

class FileNames : public ProgramTest {
  protected:
    void touch(const QString& name, const QByteArray& bytes = {}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

QByteArray pattern(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>(i * 7 + i / 251);
    return b;
}

TEST_F(FileNames, AreFoundWithoutRegardToCase) {
    touch(QStringLiteral("ado_個人.mdb"));
    for (const char* name : {"ADO_個人.MDB", "Ado_個人.mdb", "ado_個人.mdb", "aDo_個人.mDb"}) {
        const auto found = findInWorkingDir(QString::fromUtf8(name));
        ASSERT_TRUE(found.has_value()) << name;
        EXPECT_EQ(*found, path(QStringLiteral("ado_個人.mdb"))) << name;
        EXPECT_EQ(pathInWorkingDir(QString::fromUtf8(name)), path(QStringLiteral("ado_個人.mdb")));
    }
}

// With files differing only in case side by side, the name that start-up checks
// and the name every connection opens must still be one file.
TEST_F(FileNames, EverySpellingReachesTheSameFile) {
    touch(QStringLiteral("ado_個人.mdb"));
    touch(QStringLiteral("ADO_個人.MDB"));
    touch(QStringLiteral("Ado_個人.mdb"));
    for (const char* name : {"ADO_個人.MDB", "Ado_個人.mdb", "ado_個人.mdb"}) {
        EXPECT_EQ(findInWorkingDir(QString::fromUtf8(name)), path(QStringLiteral("ADO_個人.MDB")))
            << name;
    }
    EXPECT_EQ(allInWorkingDir(QStringLiteral("ado_個人.MDB")),
              QStringList({"ADO_個人.MDB", "Ado_個人.mdb", "ado_個人.mdb"}));
}

TEST_F(FileNames, OtherNamesAreNotFound) {
    touch(QStringLiteral("ADO_個人.MDB.bak"));
    touch(QStringLiteral("個人.MDB"));
    for (const char* name : {"ADO_個人.MDB", "", "sub/ADO_個人.MDB", "個人2.MDB"})
        EXPECT_FALSE(findInWorkingDir(QString::fromUtf8(name)).has_value()) << name;
    EXPECT_EQ(findInWorkingDir(QStringLiteral("個人.mdb")), path(QStringLiteral("個人.MDB")));
    EXPECT_EQ(pathInWorkingDir(QStringLiteral("New.MDB")),
              QDir::current().filePath(QStringLiteral("New.MDB")));
}

TEST_F(FileNames, ANewFileIsPlacedWhole) {
    // Larger than one copy buffer, so the copy loops.
    const QByteArray bytes = pattern(200000);
    touch(QStringLiteral("built"), bytes);
    using Place = int (*)(const QString&, const QString&);
    for (Place place : {Place(&placeNewFile), Place(&copyToNewFile)}) {
        QFile::remove(path(QStringLiteral("final")));
        EXPECT_EQ(place(path(QStringLiteral("built")), path(QStringLiteral("final"))), 0);
        EXPECT_EQ(fileBytes(path(QStringLiteral("final"))), bytes);
        EXPECT_EQ(fileBytes(path(QStringLiteral("built"))), bytes) << "the source stays";
    }
}

TEST_F(FileNames, ANewFileNeverReplacesOneThatIsThere) {
    touch(QStringLiteral("built"), pattern(5000));
    touch(QStringLiteral("final"), QByteArrayLiteral("the user's"));
    EXPECT_EQ(placeNewFile(path(QStringLiteral("built")), path(QStringLiteral("final"))), EEXIST);
    EXPECT_EQ(copyToNewFile(path(QStringLiteral("built")), path(QStringLiteral("final"))), EEXIST);
    EXPECT_EQ(fileBytes(path(QStringLiteral("final"))), QByteArrayLiteral("the user's"));
    EXPECT_EQ(copyToNewFile(path(QStringLiteral("absent")), path(QStringLiteral("other"))), ENOENT);
    EXPECT_EQ(entries(), QStringList({"built", "final"}));
}

TEST_F(FileNames, ACopyThatFailsPartWayIsRemoved) {
    touch(QStringLiteral("built"), pattern(300000));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int err = copyToNewFile(path(QStringLiteral("built")), path(QStringLiteral("final")));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(entries(), QStringList({"built"})) << "no half copy is left";
}

}  // namespace
}  // namespace adr::test
