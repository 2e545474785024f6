#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/single_instance.h"
#include "build_paths.h"

// Another local user in the way of the single program per folder: it makes
// the names first, or listens where the user's program looks. Acting as a
// second user takes root (the child processes become nobody), so these run in
// the privileged run only.
namespace adr {
namespace {

using Role = SingleInstance::Role;

// What a squatter reports: a byte for each connection it accepted, then the
// bytes it was sent.
constexpr char kConnected = '\x01';

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
    ~Pipe() { closeAll(); }
    void closeAll() {
        for (int& f : fd)
            if (f >= 0) {
                ::close(f);
                f = -1;
            }
    }
    int in() const { return fd[0]; }
    int out() const { return fd[1]; }
};

int listenAt(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ::unlink(path.c_str());
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0777) != 0 || ::listen(s, 8) != 0)
        _exit(10);
    return s;
}

// The other user: it makes `folders` open to all, holds `locks` (mode 0666)
// and listens on `sockets` (0777) until `stop` is closed, reporting to `report`.
struct Squat {
    std::vector<std::string> folders, locks, sockets;
};

class SecondUser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "acting as a second user needs root (the test becomes nobody)";
        const passwd* pw = ::getpwnam("nobody");
        ASSERT_NE(pw, nullptr);
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        // A folder every user may write to, as the temporary folder is.
        QByteArray name = QFile::encodeName(QDir::tempPath()) + "/kojin-other-XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        shared = QFile::decodeName(name);
        ASSERT_EQ(::chmod(name.constData(), 01777), 0);
    }
    void TearDown() override {
        for (pid_t p : children) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
        if (!shared.isEmpty()) QDir(shared).removeRecursively();
    }

    // Runs `body` in a child process as nobody.
    pid_t asOtherUser(const std::function<void()>& body) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(11);
            body();
            _exit(0);
        }
        children.push_back(pid);
        return pid;
    }

    // Starts the squat; returns once it is in place.
    void startSquat(const Squat& squat) {
        const int ready = readyPipe.out(), stop = stopPipe.in(), report = reportPipe.out();
        const int unused[] = {readyPipe.in(), stopPipe.out(), reportPipe.in()};
        asOtherUser([=] {
            // Only the parent's end of the stop pipe may keep it open.
            for (const int fd : unused) ::close(fd);
            for (const std::string& f : squat.folders)
                if (::mkdir(f.c_str(), 0777) != 0 || ::chmod(f.c_str(), 0777) != 0) _exit(12);
            for (const std::string& l : squat.locks) {
                const int fd = ::open(l.c_str(), O_RDWR | O_CREAT, 0666);
                if (fd < 0 || ::fchmod(fd, 0666) != 0 || ::flock(fd, LOCK_EX) != 0) _exit(13);
            }
            std::vector<pollfd> watched{{stop, POLLIN, 0}};
            for (const std::string& s : squat.sockets) watched.push_back({listenAt(s), POLLIN, 0});
            const std::size_t listeners = watched.size();
            if (::write(ready, "r", 1) != 1) _exit(14);
            for (;;) {
                if (::poll(watched.data(), watched.size(), -1) < 0) _exit(15);
                if (watched[0].revents) _exit(0);
                for (std::size_t i = 1; i < watched.size(); ++i) {
                    if (!watched[i].revents) continue;
                    if (i < listeners) {
                        const int c = ::accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                        if (c >= 0) {
                            watched.push_back({c, POLLIN, 0});
                            if (::write(report, &kConnected, 1) != 1) _exit(16);
                        }
                        continue;
                    }
                    char buf[4096];
                    const ssize_t n = ::read(watched[i].fd, buf, sizeof buf);
                    if (n > 0 && ::write(report, buf, static_cast<size_t>(n)) != n) _exit(16);
                    if (n <= 0) watched[i].events = 0;
                }
            }
        });
        char byte = 0;
        ASSERT_EQ(::read(readyPipe.in(), &byte, 1), 1) << "the squat could not be set up";
    }

    // Ends the squat; what it was told.
    QByteArray endSquat() {
        ::close(stopPipe.out());
        stopPipe.fd[1] = -1;
        const pid_t squatter = children.back();
        int status = 0;
        EXPECT_EQ(::waitpid(squatter, &status, 0), squatter);
        children.pop_back();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ::close(reportPipe.out());
        reportPipe.fd[1] = -1;
        QByteArray told;
        char buf[4096];
        for (ssize_t n; (n = ::read(reportPipe.in(), buf, sizeof buf)) > 0;) told.append(buf, n);
        return told;
    }

    // The names the program used to compute in the shared temporary folder.
    QString namesIn(const QString& folder, const QString& dataDir) const {
        const QByteArray hash =
            QCryptographicHash::hash(QFile::encodeName(QFileInfo(dataDir).canonicalFilePath()),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(24);
        return QStringLiteral("%1/kojin-%2-%3")
            .arg(folder)
            .arg(::getuid())
            .arg(QString::fromLatin1(hash));
    }

    uid_t uid = 0;
    gid_t gid = 0;
    QString shared;
    std::vector<pid_t> children;
    Pipe readyPipe, stopPipe, reportPipe;
};

std::string local(const QString& s) { return QFile::encodeName(s).toStdString(); }

// The other user makes the lock and listens on the socket, under the old names
// in the temporary folder and in a "kojin-<uid>" folder of its own there,
// before the user opens a card. The user's program runs with its window, and
// the other user is told nothing, not even that it started.
TEST_F(SecondUser, ASquatLeavesTheProgramRunningAndHandsItNothing) {
    QTemporaryDir work, home;
    QFile card(QDir(work.path()).filePath(QStringLiteral("card.vcf")));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:名前\r\nEND:VCARD\r\n");
    card.close();
    const QString folder = shared + QStringLiteral("/kojin-") + QString::number(::getuid());
    const QString old = namesIn(shared, work.path()), inFolder = namesIn(folder, work.path());
    startSquat({{local(folder)},
                {local(old + ".lock"), local(inFolder + ".lock")},
                {local(old + ".socket"), local(inFolder + ".socket")}});

    const auto start = [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), shared);
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.start(QStringLiteral(ADR_PROGRAM_PATH), {card.fileName()});
        ASSERT_TRUE(p.waitForStarted());
    };
    QProcess first;
    start(first);
    // It waits on its creation question.
    EXPECT_FALSE(first.waitForFinished(3000))
        << "left without a window: " << first.readAllStandardError().toStdString();
    // One program per folder still holds, in a folder of the user's own.
    QProcess second;
    start(second);
    EXPECT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(endSquat(), QByteArray());
    first.kill();
    first.waitForFinished();
}

// Whatever listens where the running program should, a listener of another
// user gets nothing: the later program starts on its own.
TEST_F(SecondUser, AListenerOfAnotherUserIsSentNothing) {
    QTemporaryDir runtime, data;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance first(data.path());
    ASSERT_EQ(first.role(), Role::First);
    const QString planted = shared + QStringLiteral("/planted");
    startSquat({{}, {}, {local(planted)}});
    // Its socket takes the running program's name.
    ASSERT_EQ(::rename(QFile::encodeName(planted).constData(),
                       QFile::encodeName(first.socketPath()).constData()),
              0);
    SingleInstance other(data.path());
    ASSERT_EQ(other.role(), Role::Other);
    EXPECT_FALSE(other.askFirstToRaise({QStringLiteral("/home/user/秘密.vcf")}, 3000));
    EXPECT_EQ(other.role(), Role::Unguarded);
    const QByteArray told = endSquat();
    EXPECT_EQ(QByteArray(told).replace(kConnected, QByteArray()), QByteArray())
        << told.toStdString();
    qunsetenv("XDG_RUNTIME_DIR");
}

// The running program hears only the user's own programs.
TEST_F(SecondUser, AConnectionOfAnotherUserIsNotHeard) {
    QTemporaryDir runtime, data;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance first(data.path());
    ASSERT_EQ(first.role(), Role::First);
    int raised = 0;
    QStringList offered;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    QObject::connect(&first, &SingleInstance::importRequested,
                     [&](const QStringList& files) { offered += files; });
    // Its socket, moved where anyone may connect.
    const std::string reachable = local(shared + QStringLiteral("/reachable"));
    ASSERT_EQ(::rename(QFile::encodeName(first.socketPath()).constData(), reachable.c_str()), 0);
    ASSERT_EQ(::chmod(reachable.c_str(), 0777), 0);

    // Asks for the window, with a file; reports the answer.
    const auto ask = [&](bool otherUser) {
        Pipe answer;
        const int out = answer.out();
        const int unused = answer.in();
        const auto body = [&reachable, out, unused] {
            ::close(unused);
            const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", reachable.c_str());
            if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(20);
            const char request[] = "raise %2Ftmp%2Fplanted.vcf\n";
            if (::write(s, request, sizeof request - 1) < 0) _exit(21);
            pollfd p{s, POLLIN, 0};
            char buf[64];
            if (::poll(&p, 1, 2000) == 1) {
                const ssize_t n = ::read(s, buf, sizeof buf);
                if (n > 0 && ::write(out, buf, static_cast<size_t>(n)) != n) _exit(22);
            }
        };
        std::fflush(nullptr);
        const pid_t pid = otherUser ? asOtherUser(body) : ::fork();
        if (pid == 0) {
            body();
            _exit(0);
        }
        if (!otherUser) children.push_back(pid);
        QElapsedTimer t;
        t.start();
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0 && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        children.pop_back();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        QCoreApplication::processEvents();
        ::close(answer.out());
        answer.fd[1] = -1;
        char buf[64];
        const ssize_t n = ::read(answer.in(), buf, sizeof buf);
        return QByteArray(buf, static_cast<int>(std::max<ssize_t>(n, 0)));
    };
    EXPECT_EQ(ask(true), QByteArray());
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(offered, QStringList());
    // The same request of the user's own is heard: the way in was open.
    EXPECT_EQ(ask(false), QByteArray("ok\n"));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(offered, QStringList{QStringLiteral("/tmp/planted.vcf")});
    qunsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace adr
