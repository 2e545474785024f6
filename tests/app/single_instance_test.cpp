#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "build_paths.h"

namespace adr {
namespace {

using Role = SingleInstance::Role;

// Each test gets its own runtime folder for the locks and sockets.
class OneProgramPerFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        ASSERT_TRUE(QDir().mkpath(folder("a")));
        ASSERT_TRUE(QDir().mkpath(folder("b")));
    }
    void TearDown() override {
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString folder(const char* name) const { return data.filePath(QLatin1String(name)); }

    QTemporaryDir runtime, data;
    bool hadRuntime = false;
    QByteArray oldRuntime;
};

TEST_F(OneProgramPerFolder, TheFirstOnAFolderHoldsItUntilItEnds) {
    auto first = std::make_unique<SingleInstance>(folder("a"));
    EXPECT_EQ(first->role(), Role::First);
    EXPECT_TRUE(QFile::exists(first->socketPath()));
    EXPECT_EQ(SingleInstance(folder("a")).role(), Role::Other);
    EXPECT_EQ(SingleInstance(folder("b")).role(), Role::First);
    // The same folder under another spelling is the same folder.
    ASSERT_TRUE(QFile::link(folder("a"), folder("link")));
    EXPECT_EQ(SingleInstance(folder("link")).role(), Role::Other);
    EXPECT_EQ(SingleInstance(folder("b") + QStringLiteral("/../a/")).role(), Role::Other);
    first.reset();
    EXPECT_EQ(SingleInstance(folder("a")).role(), Role::First);
}

TEST_F(OneProgramPerFolder, ALaterOneAsksTheFirstToComeToTheFront) {
    SingleInstance first(folder("a"));
    ASSERT_EQ(first.role(), Role::First);
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });

    std::atomic<int> delivered{-1};
    std::thread later([&] {
        SingleInstance other(folder("a"));
        delivered = other.role() == Role::Other && other.askFirstToRaise(5000) ? 1 : 0;
    });
    QElapsedTimer t;
    t.start();
    while ((delivered < 0 || raised == 0) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    later.join();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(raised, 1);
}

TEST_F(OneProgramPerFolder, ALaterOneHandsItsFilesToTheFirst) {
    SingleInstance first(folder("a"));
    ASSERT_EQ(first.role(), Role::First);
    int raised = 0;
    QStringList received;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    QObject::connect(&first, &SingleInstance::importRequested,
                     [&](const QStringList& files) { received += files; });
    const QStringList files = {QStringLiteral("/home/u/電話 帳.vcf"),
                               QStringLiteral("/tmp/a%20b,c.csv")};
    std::atomic<int> delivered{-1};
    std::thread later([&] {
        SingleInstance other(folder("a"));
        delivered = other.role() == Role::Other && other.askFirstToRaise(files, 5000) ? 1 : 0;
    });
    QElapsedTimer t;
    t.start();
    while ((delivered < 0 || received.isEmpty()) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    later.join();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(received, files);
}

TEST_F(OneProgramPerFolder, NoAnswerWithoutAFirstProgramListening) {
    SingleInstance first(folder("a"));
    QFile::remove(first.socketPath());  // as if it could not listen
    SingleInstance other(folder("a"));
    ASSERT_EQ(other.role(), Role::Other);
    EXPECT_FALSE(other.askFirstToRaise(300));
}

TEST_F(OneProgramPerFolder, WithoutAPlaceForTheLockTheProgramRunsUnguarded) {
    qputenv("XDG_RUNTIME_DIR", "/proc/self");  // a folder where no file can be made
    qputenv("TMPDIR", "/proc/self");
    SingleInstance s(folder("a"));
    qunsetenv("TMPDIR");
    EXPECT_EQ(s.role(), Role::Unguarded);
}

// The real program: it waits on its creation question, a second start on the
// same folder leaves at once, and after the first is killed a new one runs.
class Programs : public OneProgramPerFolder {
  protected:
    void TearDown() override {
        for (QProcess* p : started) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        OneProgramPerFolder::TearDown();
    }
    QProcess* start(const char* dir) {
        auto* p = new QProcess;
        started.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder(dir));
        p->start(QStringLiteral(ADR_PROGRAM_PATH));
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    std::vector<QProcess*> started;
};

TEST_F(Programs, ASecondStartOnTheSameFolderLeaves) {
    QProcess* first = start("a");
    // It listens before it asks its question.
    const QString socket = SingleInstance::socketPathFor(folder("a"));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(socket) && t.elapsed() < 20000) QTest::qWait(50);
    ASSERT_TRUE(QFile::exists(socket));
    ASSERT_EQ(first->state(), QProcess::Running);

    QProcess* second = start("a");
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().constData();
    EXPECT_EQ(first->state(), QProcess::Running);

    QProcess* elsewhere = start("b");
    EXPECT_FALSE(elsewhere->waitForFinished(1500));

    // Killed, the first leaves its socket behind; its lock goes with it.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    first->waitForFinished();
    QProcess* third = start("a");
    EXPECT_FALSE(third->waitForFinished(1500));
    EXPECT_EQ(third->state(), QProcess::Running);
    // ... and it is the one a later start now finds.
    QProcess* fourth = start("a");
    ASSERT_TRUE(fourth->waitForFinished(10000));
    EXPECT_EQ(fourth->exitCode(), 0);
    EXPECT_EQ(third->state(), QProcess::Running);
    // No file was made by any of them: each still waits on its question.
    EXPECT_EQ(QDir(folder("a")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
}  // namespace adr
