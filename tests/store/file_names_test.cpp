/*
 * Checks how a file name is matched to a file in the working folder regardless of case. Each test
 * puts files in the fixture's folder with touch(), then compares what the lookups return with the
 * full path of the file expected, in its spelling on disk.
 */
#include "store/file_names.h"

#include <QDir>
#include <QFile>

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
    // One file wins for every spelling, even for "ado_個人.mdb", which has an exact match. It is the
    // first in the order checked below, where capitals come first: "AD", then "Ad", then "ad".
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
    // The whole name must match: "ADO_個人.MDB" finds neither the longer ".bak" name nor the shorter
    // "個人.MDB".
    for (const char* name : {"ADO_個人.MDB", "", "sub/ADO_個人.MDB", "個人2.MDB"})
        EXPECT_FALSE(findInWorkingDir(QString::fromUtf8(name)).has_value()) << name;
    EXPECT_EQ(findInWorkingDir(QStringLiteral("個人.mdb")), path(QStringLiteral("個人.MDB")));
    // A name with no file still gets a path, spelled as given.
    EXPECT_EQ(pathInWorkingDir(QStringLiteral("New.MDB")),
              QDir::current().filePath(QStringLiteral("New.MDB")));
}

}  // namespace
}  // namespace adr::test
