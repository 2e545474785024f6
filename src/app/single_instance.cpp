#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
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

namespace adr {

namespace {

// One line: "raise", then each file to offer, percent-encoded, after a space.
const QByteArray kRaise = "raise";
const QByteArray kDone = "ok\n";

QString runtimeDir() {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir()) return xdg;
    return QDir::tempPath();
}

QString baseName(const QString& dataDir) {
    QString canonical = QFileInfo(dataDir).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir::cleanPath(QDir(dataDir).absolutePath());
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    // The temporary folder is shared by every user: the user id keeps them apart.
    return QStringLiteral("%1/kojin-%2-%3")
        .arg(runtimeDir())
        .arg(::getuid())
        .arg(QString::fromLatin1(hash));
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent), base_(baseName(dataDir)) {
    const QByteArray lockPath = QFile::encodeName(base_ + QStringLiteral(".lock"));
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) return;  // Unguarded
    // The kernel drops the lock when the process ends, however it ends.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        role_ = Role::First;
        listen();
        return;
    }
    role_ = errno == EWOULDBLOCK ? Role::Other : Role::Unguarded;
    ::close(lockFd_);
    lockFd_ = -1;
}

QString SingleInstance::socketPathFor(const QString& dataDir) {
    return baseName(dataDir) + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that was killed; the lock says none listens on it.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) return;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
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
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The first program may be between taking the lock and listening.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(200)) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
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
