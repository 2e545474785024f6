#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cerrno>

#include "base/program_end.h"

namespace adr {

namespace {

// One line: "raise", then each file to offer, percent-encoded, after a space.
const QByteArray kRaise = "raise";
const QByteArray kDone = "ok\n";

// The program that holds the lock: it lets go of it when the program ends.
SingleInstance* holder = nullptr;

// A folder of this user's own that nobody else can write into: a folder (not
// a link) owned by the user with mode 0700. Made so when `create` is set.
bool privateFolder(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    const bool made = create && ::mkdir(name.constData(), 0700) == 0;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // The umask may have taken bits from a folder made just now.
    if (made) ::fchmod(fd, 0700);
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
                    (st.st_mode & 07777) == 0700;
    ::close(fd);
    return ok;
}

// Where the lock and the socket live: only the user can make files there, so
// nobody else can take their names first. Empty when there is no such folder.
QString instanceFolder() {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && privateFolder(xdg, false)) return xdg;
    const QString uid = QString::number(::getuid());
    const QString inTemp = QDir::tempPath() + QStringLiteral("/kojin-") + uid;
    if (privateFolder(inTemp, true)) return inTemp;
    // Someone else holds that name in the temporary folder: the user's cache.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() && !QDir::homePath().isEmpty() && QDir::homePath() != QDir::rootPath())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    if (cache.isEmpty() || !QDir().mkpath(cache)) return {};
    const QString inCache = cache + QStringLiteral("/kojin-") + uid;
    return privateFolder(inCache, true) ? inCache : QString();
}

QString baseName(const QString& dataDir) {
    const QString folder = instanceFolder();
    if (folder.isEmpty()) return {};
    QString canonical = QFileInfo(dataDir).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir::cleanPath(QDir(dataDir).absolutePath());
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return QStringLiteral("%1/kojin-%2-%3")
        .arg(folder)
        .arg(::getuid())
        .arg(QString::fromLatin1(hash));
}

// Whether the process at the other end of a local socket runs as this user.
bool peerIsThisUser(qintptr fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 &&
           size == sizeof cred && cred.uid == ::getuid();
}

void releaseHolder() {
    if (holder) holder->release();
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent), base_(baseName(dataDir)) {
    if (base_.isEmpty()) return;  // Unguarded
    const QByteArray lockPath = QFile::encodeName(base_ + QStringLiteral(".lock"));
    // A program ending meanwhile removes the name of the file it locked: then
    // once more with the new file.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            ::close(fd);
            return;
        }
        // The kernel drops the lock when the process ends, however it ends.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            role_ = errno == EWOULDBLOCK ? Role::Other : Role::Unguarded;
            ::close(fd);
            return;
        }
        struct stat named {};
        if (::lstat(lockPath.constData(), &named) != 0 || named.st_ino != st.st_ino ||
            named.st_dev != st.st_dev) {
            ::close(fd);
            continue;
        }
        lockFd_ = fd;
        role_ = Role::First;
        listen();
        holder = this;
        setEndCleanup(&releaseHolder);
        return;
    }
}

QString SingleInstance::socketPathFor(const QString& dataDir) {
    const QString base = baseName(dataDir);
    return base.isEmpty() ? QString() : base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    release();
    if (holder == this) {
        holder = nullptr;
        setEndCleanup(nullptr);
    }
}

void SingleInstance::release() {
    if (server_) {
        server_->close();
        QFile::remove(socketPath());
    }
    if (lockFd_ >= 0) {
        // Removed while still held: no later program can find the name locked by nobody.
        ::unlink(QFile::encodeName(base_ + QStringLiteral(".lock")).constData());
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that was killed; the lock says none listens on it.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) return;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            if (!peerIsThisUser(s->socketDescriptor())) {
                // Another user's program: not a word read, none answered.
                s->abort();
                s->deleteLater();
                continue;
            }
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (!s->canReadLine()) return;
                const QList<QByteArray> words = s->readLine().trimmed().split(' ');
                if (words.front() == kRaise) {
                    QStringList files;
                    for (qsizetype i = 1; i < words.size(); ++i)
                        if (!words[i].isEmpty())
                            files << QString::fromUtf8(QByteArray::fromPercentEncoding(words[i]));
                    emit raiseRequested();
                    s->write(kDone);
                    s->flush();
                    if (!files.isEmpty()) emit importRequested(files);
                }
                s->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::askFirstToRaise(const QStringList& files, int timeoutMs) {
    if (role_ != Role::Other) return false;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The first program may be between taking the lock and listening.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(200)) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    if (!peerIsThisUser(socket.socketDescriptor())) {
        // Not the user's program: it gets nothing, and this one runs on its own.
        socket.abort();
        role_ = Role::Unguarded;
        return false;
    }
    QByteArray request = kRaise;
    for (const QString& f : files) request += ' ' + f.toUtf8().toPercentEncoding();
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
    // The answer only tells that it was heard; a busy first program still
    // raises its window once it gets to the request.
    while (!socket.canReadLine() && socket.waitForReadyRead(static_cast<int>(
                                        std::max<qint64>(deadline.remainingTime(), 1)))) {
    }
    return true;
}

void raiseProgramWindow() {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && qobject_cast<QMainWindow*>(w)) {
                target = w;
                break;
            }
        }
    }
    if (!target) return;
    target->setWindowState((target->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    target->show();
    target->raise();
    target->activateWindow();
}

}  // namespace adr
