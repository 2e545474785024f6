#include "app/user_data_dir.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fixtures.h"
#include "version.h"

namespace adr::test {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class UserDataDir : public ProgramTest {};

TEST_F(UserDataDir, FollowsXdgDataHomeWhenAbsolute) {
    const QString id = QLatin1String(APP_ID);
    {
        ScopedEnv env("XDG_DATA_HOME", "/srv/somebody/data/");
        EXPECT_EQ(userDataDir(), QStringLiteral("/srv/somebody/data/") + id);
    }
    for (const QByteArray& ignored : {QByteArray(""), QByteArray("relative/data")}) {
        ScopedEnv env("XDG_DATA_HOME", ignored);
        EXPECT_EQ(userDataDir(), QDir::homePath() + QStringLiteral("/.local/share/") + id)
            << ignored.constData();
    }
}

TEST_F(UserDataDir, IsCreatedPrivateAndBecomesTheWorkingDirectory) {
    const QString dataDir = path(QStringLiteral("home/.local/share/")) + QLatin1String(APP_ID);
    ASSERT_EQ(enterDataDir(dataDir), std::nullopt);
    EXPECT_EQ(QDir::currentPath(), QFileInfo(dataDir).canonicalFilePath());
    EXPECT_EQ(modeOf(dataDir), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("home/.local"))), 0700);

    // An existing folder is used as it is.
    ASSERT_EQ(::chmod(QFile::encodeName(dataDir).constData(), 0750), 0);
    ASSERT_EQ(enterDataDir(dataDir), std::nullopt);
    EXPECT_EQ(modeOf(dataDir), 0750);
}

TEST_F(UserDataDir, AFileInTheWayIsReported) {
    QFile blocker(path(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString before = QDir::currentPath();
    const auto failure = enterDataDir(path(QStringLiteral("data/kojin")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(path(QStringLiteral("data")))) << failure->toStdString();
    EXPECT_EQ(QDir::currentPath(), before);
}

// The previous version's file copied into the folder is taken over there.
TEST_F(UserDataDir, ThePreviousVersionsFileIsTakenOverThere) {
    const QString dataDir = path(QStringLiteral("share/kojin"));
    ASSERT_TRUE(QDir().mkpath(dataDir));
    ASSERT_TRUE(QFile::copy(testDataPath(QStringLiteral("legacy-basic.mdb")),
                            dataDir + QStringLiteral("/個人.MDB")));
    ASSERT_EQ(enterDataDir(dataDir), std::nullopt);
    startProgram();
    EXPECT_TRUE(QFileInfo::exists(dataDir + QStringLiteral("/ADO_個人.MDB")));
    EXPECT_FALSE(QFileInfo::exists(dataDir + QStringLiteral("/個人.MDB")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ADO_個人.MDB"))));
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM 個人2")),
              QStringList({QStringLiteral("3")}));
}

}  // namespace
}  // namespace adr::test
