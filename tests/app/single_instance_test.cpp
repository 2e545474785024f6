/*
 * Checks that a data folder has one running program at a time, and that a later start reaches that
 * program instead. A lock file decides the role, and a local socket beside it carries the later
 * start's request to come to the front, with files if there are some. Most tests play both parts
 * inside one process: the later start asks from its own thread while the test's thread runs events
 * for the first. Where the way a process ends matters, a forked child or the real program is used.
 * The fixture must point XDG_RUNTIME_DIR at its own folder before an instance is made.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "base/program_end.h"
#include "build_paths.h"
#include "file_faults.h"

namespace adr {
namespace {

using Role = SingleInstance::Role;

// Each test gets its own runtime folder for the locks and sockets.
class OneProgramPerFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // Kept apart from the value, since qgetenv() gives an empty array both for an unset
        // variable and for an empty one, and TearDown must restore the right one of the two.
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
    // Only "a" and "b" exist after SetUp; other names give a path with nothing there yet.
    QString folder(const char* name) const { return data.filePath(QLatin1String(name)); }

    // A later start on `dir` asks `first` to come to the front; both ends must
    // say it happened, once.
    static void expectALaterStartRaises(SingleInstance& first, const QString& dir) {
        int raised = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
        // -1 while the later start is still at work, then 1 if its request was answered and 0 if
        // not. Atomic, because the other thread writes it while this one polls.
        std::atomic<int> delivered{-1};
        // Asking blocks until an answer or the time limit, and the first can answer only while its
        // own thread runs events. On a single thread the request would wait for itself.
        std::thread later([&] {
            SingleInstance other(dir);
            // The condition covers the whole && expression, so a wrong role gives 0 without asking
            // at all.
            delivered = other.role() == Role::Other && other.askFirstToRaise(5000) ? 1 : 0;
        });
        QElapsedTimer t;
        t.start();
        // Either end may be done before the other, so the loop waits for both. Its 10 seconds
        // outlast the request's 5, so a request that times out still reports its 0.
        while ((delivered < 0 || raised == 0) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        later.join();
        // The lambda refers to a local counter, and `first` lives on after this function, so the
        // connection has to go before the return.
        QObject::disconnect(counting);
        EXPECT_EQ(delivered, 1);
        EXPECT_EQ(raised, 1);
    }

    // Locks and sockets go into `runtime`, the programs' folders into `data`, so a test can check
    // one without finding files of the other.
    QTemporaryDir runtime, data;
    bool hadRuntime = false;
    QByteArray oldRuntime;
};

TEST_F(OneProgramPerFolder, TheFirstOnAFolderHoldsItUntilItEnds) {
    // Held by pointer so that the test can end it midway with reset() and see the folder become
    // free.
    auto first = std::make_unique<SingleInstance>(folder("a"));
    EXPECT_EQ(first->role(), Role::First);
    EXPECT_TRUE(QFile::exists(first->socketPath()));
    // An unnamed instance ends with its statement, so these probes hold nothing afterwards. That
    // is why "b" gives First here although no later line releases it.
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
    expectALaterStartRaises(first, folder("a"));
}

TEST_F(OneProgramPerFolder, ALaterOneHandsItsFilesToTheFirst) {
    SingleInstance first(folder("a"));
    ASSERT_EQ(first.role(), Role::First);
    int raised = 0;
    QStringList received;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    QObject::connect(&first, &SingleInstance::importRequested,
                     [&](const QStringList& files) { received += files; });
    // A space, Japanese letters, a percent sign and a comma must all survive the trip. The "%20"
    // is part of the file name and must not arrive as a space.
    const QStringList files = {QStringLiteral("/home/u/電話 帳.vcf"),
                               QStringLiteral("/tmp/a%20b,c.csv")};
    std::atomic<int> delivered{-1};
    std::thread later([&] {
        SingleInstance other(folder("a"));
        delivered = other.role() == Role::Other && other.askFirstToRaise(files, 5000) ? 1 : 0;
    });
    QElapsedTimer t;
    t.start();
    // Waits for the files, not only for the raise, since a request with files causes both signals
    // and the checks below need both.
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
    // The role depends on the lock alone, which `first` still holds, so this one is Other even
    // with no socket to talk to.
    SingleInstance other(folder("a"));
    ASSERT_EQ(other.role(), Role::Other);
    EXPECT_FALSE(other.askFirstToRaise(300));
}

TEST_F(OneProgramPerFolder, WithoutAPlaceForTheLockTheProgramRunsUnguarded) {
    // All three places that can hold the lock must fail: the runtime folder, the temporary folder
    // and the cache folder. With one of them usable the role would be First.
    qputenv("XDG_RUNTIME_DIR", "/proc/self");  // a folder where no file can be made
    qputenv("TMPDIR", "/proc/self");
    qputenv("XDG_CACHE_HOME", "/proc/self");
    SingleInstance s(folder("a"));
    // Unset before the check, so that a failure does not carry these paths into later tests.
    // TearDown sees to XDG_RUNTIME_DIR.
    qunsetenv("TMPDIR");
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(s.role(), Role::Unguarded);
}

// Where the lock and the socket may live: only in a folder the user alone can
// write to. Each case plants what another user (or a mistake) could have put
// in the way; a listener waits in the refused place, and is never reached.
TEST_F(OneProgramPerFolder, TheNamesLiveOnlyInAFolderOfTheUsersOwn) {
    QTemporaryDir temp, cache, elsewhere;
    const QString uid = QString::number(::getuid());
    // For user number 1000 this is "kojin-1000" in the temporary folder.
    const QString inTemp = temp.filePath(QStringLiteral("kojin-") + uid);
    const QString inCache = cache.filePath(QStringLiteral("kojin-") + uid);
    const QString own = elsewhere.filePath(QStringLiteral("own"));
    const QString open = elsewhere.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QDir().mkpath(open));
    // Set by chmod because the mode of a folder made by mkpath() depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const auto link = [](const QString& to, const QString& at) {
        ASSERT_TRUE(QFile::link(to, at));
    };
    struct Case {
        const char* what;
        QString xdg;  // empty: unset
        std::function<void()> plant;
        QString refused;  // where a listener waits in vain; empty for none
        QString expected;
    };
    // The places are tried in the order runtime, temporary, cache, and `expected` shows how far a
    // row falls. With no runtime folder and a temporary one of mode 0777, for example, the cache
    // is next. The lambdas run only when the loop calls plant(), after the row before has been
    // cleared away.
    const std::vector<Case> cases = {
        {"the runtime folder", own, [] {}, {}, own},
        {"a runtime folder open to others", open, [] {}, open, inTemp},
        {"a runtime folder that is a link", elsewhere.filePath("link"),
         [&] { link(own, elsewhere.filePath("link")); }, own, inTemp},
        {"a runtime folder of another user", QStringLiteral("/"), [] {}, {}, inTemp},
        {"none: one made in the temporary folder", {}, [] {}, {}, inTemp},
        {"the temporary one a link", {}, [&] { link(open, inTemp); }, open, inCache},
        {"the temporary one open to others",
         {},
         [&] {
             ASSERT_TRUE(QDir().mkdir(inTemp));
             ASSERT_EQ(::chmod(QFile::encodeName(inTemp).constData(), 0777), 0);
         },
         inTemp,
         inCache},
        {"the temporary one a file",
         {},
         [&] {
             QFile f(inTemp);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         {},
         inCache},
    };
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // A destructor does this because an ASSERT in the loop leaves the test at once and would skip
    // plain calls at its end.
    struct Unset {
        ~Unset() {
            qunsetenv("TMPDIR");
            qunsetenv("XDG_CACHE_HOME");
        }
    } unsetAfter;
    // Under an open umask the folder is still the user's alone.
    struct Umask {
        // With no bits masked, a folder made without an explicit mode would come out open to all,
        // so the 0700 check below really tests the mode the program sets. The umask belongs to the
        // whole process, hence the restore.
        mode_t old = ::umask(0);
        ~Umask() { ::umask(old); }
    } openMask;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: remove() takes away a file or the link itself, so removeRecursively()
        // then never goes through a link into the folder it points to. For a real folder remove()
        // fails and the second call does the work.
        for (const QString& p : {inTemp, inCache, elsewhere.filePath("link")}) {
            QFile::remove(p);
            QDir(p).removeRecursively();
        }
        if (c.xdg.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.xdg));
        c.plant();
        // The listener takes the very file name the program uses, so a program that looked in the
        // refused place would find it.
        const QString name = QFileInfo(SingleInstance::socketPathFor(folder("a"))).fileName();
        QLocalServer squatter;
        if (!c.refused.isEmpty()) {
            squatter.setSocketOptions(QLocalServer::WorldAccessOption);
            ASSERT_TRUE(squatter.listen(c.refused + QLatin1Char('/') + name));
        }

        auto first = std::make_unique<SingleInstance>(folder("a"));
        ASSERT_EQ(first->role(), Role::First);
        EXPECT_EQ(QFileInfo(first->socketPath()).absolutePath(), c.expected);
        EXPECT_EQ(test::modeOf(c.expected), 0700);
        expectALaterStartRaises(*first, folder("a"));
        // The later start's request ran this thread's event loop, so a connection to the listener
        // would have been noticed by now.
        EXPECT_FALSE(squatter.hasPendingConnections()) << "the refused place was asked";
        first.reset();
    }
}

TEST_F(OneProgramPerFolder, ALockFileThatIsALinkOrNotAFileIsNotUsed) {
    // The lock lies beside the socket and differs only in its ending.
    const QString lock = SingleInstance::socketPathFor(folder("a"))
                             .replace(QStringLiteral(".socket"), QStringLiteral(".lock"));
    const QString target = data.filePath(QStringLiteral("target"));
    // The link to nothing is the telling case: opening it with permission to create would make the
    // target file, which the last check of the loop rules out.
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a link to nothing" : "a link to a file");
        QFile::remove(lock);
        QFile::remove(target);
        if (!dangling) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(target, lock));
        SingleInstance s(folder("a"));
        EXPECT_EQ(s.role(), Role::Unguarded);
        EXPECT_EQ(QFileInfo::exists(target), !dangling) << "nothing made through the link";
    }
    QFile::remove(lock);
    // A pipe with the user's own mode 0600, so that only its type is wrong.
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    EXPECT_EQ(SingleInstance(folder("a")).role(), Role::Unguarded);
}

// Ended through the one end call (which leaves at once, running no
// destructor), the program leaves neither its lock nor its socket.
TEST_F(OneProgramPerFolder, TheEndOfTheProgramRemovesTheLockAndTheSocket) {
    const QString socket = SingleInstance::socketPathFor(folder("a"));
    const QString lock =
        QString(socket).replace(QStringLiteral(".socket"), QStringLiteral(".lock"));
    // Text still in the stdio buffers would be copied by fork() and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The child must never return into the test runner, so each path ends the process. Code 3
    // means the start failed, 4 that END_PROGRAM() came back, and the parent expects 0.
    if (pid == 0) {
        SingleInstance s(folder("a"));
        if (s.role() != Role::First || !QFile::exists(socket) || !QFile::exists(lock)) _exit(3);
        setProgramEnd(nullptr);
        END_PROGRAM();
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only after a normal exit, so a child killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no lock or socket to begin with";
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_FALSE(QFileInfo::exists(lock));
    // A program that simply returns removes them as well.
    {
        SingleInstance s(folder("a"));
        ASSERT_EQ(s.role(), Role::First);
    }
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_EQ(SingleInstance(folder("a")).role(), Role::First);
}

// The real program: it waits on its creation question, a second start on the
// same folder leaves at once, and after the first is killed a new one runs.
class Programs : public OneProgramPerFolder {
  protected:
    // The programs must be gone before the base class restores the environment and the temporary
    // folders are deleted, as they still use them.
    void TearDown() override {
        for (QProcess* p : started) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        OneProgramPerFolder::TearDown();
    }
    // The process stays owned by `started`, and callers only borrow the pointer. The child gets
    // the test's runtime folder, so its socket appears where socketPathFor() says, and its working
    // directory is the folder it guards.
    QProcess* start(const char* dir) {
        auto* p = new QProcess;
        started.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder(dir));
        p->start(QStringLiteral(ADR_PROGRAM_PATH));
        // An ASSERT is possible only in a function returning void, so a failed start is noted and
        // the caller goes on.
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    std::vector<QProcess*> started;
};

TEST_F(Programs, ASecondStartOnTheSameFolderLeaves) {
    QProcess* first = start("a");
    // It listens before it asks its question.
    const QString socket = SingleInstance::socketPathFor(folder("a"));
    // A started process need not be listening yet, so the test polls for the socket every 50 ms,
    // for up to 20 seconds.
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
    // Still running after 1.5 seconds, where a refused start would have left: another folder has a
    // lock of its own.
    EXPECT_FALSE(elsewhere->waitForFinished(1500));

    // Killed, the first leaves its socket behind; its lock goes with it.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    // Waits until the process is really gone, because the lock is released only with its end. The
    // third start then has to take over despite the old socket file.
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
