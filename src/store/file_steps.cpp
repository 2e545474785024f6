#include "store/file_steps.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

namespace adr {

namespace {

int systemRenameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int systemOpenUnnamed(const char* folder) {
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

const FileCalls kSystemCalls{&::link, &systemRenameNoReplace, &::unlink, &systemOpenUnnamed};
FileCalls calls = kSystemCalls;
FileStepHook stepHook = nullptr;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// A file system without hard links says so with one of these.
bool noHardLinks(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; }
// And a kernel or file system without the no-replace rename with these.
bool noNoReplaceRename(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

int closeKeepingError(int fd, int err) {
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// Copies `from` into the new file `to`, made 0600, and syncs it. A partly
// written copy is removed again. 0 or the errno.
int copyToPrivateFile(const QString& from, const QString& to) {
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const QByteArray target = encoded(to);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return closeKeepingError(in, errno);
    int err = ::fchmod(out, 0600) == 0 ? 0 : errno;
    char buffer[65536];
    while (err == 0) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        for (ssize_t done = 0; done < n && err == 0;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w >= 0)
                done += w;
            else if (errno != EINTR)
                err = errno;
        }
    }
    if (err == 0 && ::fsync(out) != 0) err = errno;
    err = closeKeepingError(out, err);
    ::close(in);
    // Created exclusively above, so it is ours to remove.
    if (err != 0) calls.unlink(target.constData());
    return err;
}

}  // namespace

const FileCalls& systemFileCalls() { return kSystemCalls; }

FileCalls& fileCalls() { return calls; }

void setFileStepHook(FileStepHook hook) { stepHook = hook; }

void fileStepReached(FileStep step) {
    if (stepHook) stepHook(step);
}

QString temporaryPath(const QString& fileName, const QString& kind) {
    return QDir::current().filePath(QStringLiteral(".%1.%2.%3")
                                        .arg(fileName)
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(kind));
}

namespace {

// Whether the process that named a temporary ".<name>.<pid>.<kind>" is gone.
bool madeByAGoneProcess(const QString& pidText) {
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    if (!ok || pid > 0x7fffffff) return false;
    // Our own pid is a process that died before ours got its number.
    return pid == QCoreApplication::applicationPid() ||
           (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

QStringList removeStale(const QDir& dir, const QString& fileName, const QString& kinds,
                        Qt::CaseSensitivity nameCase) {
    const QRegularExpression pattern(
        QStringLiteral("^\\.(.+)\\.([1-9][0-9]{0,9})\\.(?:%1)(?:-journal)?$").arg(kinds));
    QStringList removed;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch m = pattern.match(entry);
        if (!m.hasMatch() || m.captured(1).compare(fileName, nameCase) != 0) continue;
        if (madeByAGoneProcess(m.captured(2)) &&
            calls.unlink(encoded(dir.filePath(entry)).constData()) == 0)
            removed << entry;
    }
    return removed;
}

}  // namespace

QStringList removeStaleTemporaries(const QString& fileName) {
    return removeStale(QDir::current(), fileName, QStringLiteral("new|backup"),
                       Qt::CaseInsensitive);
}

QStringList removeStaleTemporariesIn(const QString& folder, const QString& fileName,
                                     const QStringList& kinds) {
    QStringList quoted;
    for (const QString& k : kinds) quoted << QRegularExpression::escape(k);
    return removeStale(QDir(folder), fileName, quoted.join(QLatin1Char('|')), Qt::CaseSensitive);
}

int createPrivateFile(const QString& path) {
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    // The umask can only take bits away; this puts back any it took from 0600.
    return closeKeepingError(fd, ::fchmod(fd, 0600) == 0 ? 0 : errno);
}

int syncFile(const QString& path) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    return closeKeepingError(fd, ::fsync(fd) == 0 ? 0 : errno);
}

int syncFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    // Some file systems cannot sync a folder; their renames are then as safe as they get.
    if (err == EINVAL) err = 0;
    return closeKeepingError(fd, err);
}

int placeNewFile(const QString& temp, const QString& target) {
    const QByteArray from = encoded(temp), to = encoded(target);
    if (calls.link(from.constData(), to.constData()) == 0) {
        calls.unlink(from.constData());
        return syncFolderOf(target);
    }
    const int linkError = errno;
    if (!noHardLinks(linkError)) return linkError;
    if (calls.renameNoReplace(from.constData(), to.constData()) == 0) return syncFolderOf(target);
    const int renameError = errno;
    // Copying into the final name would leave a part file there if stopped.
    return noNoReplaceRename(renameError) ? EOPNOTSUPP : renameError;
}

int makeBackupName(const QString& file, const QString& backup) {
    const QByteArray to = encoded(backup);
    int err = calls.link(encoded(file).constData(), to.constData()) == 0 ? 0 : errno;
    if (err == 0) {
        // One file with two names shares one mode: it is left as the file has it.
        err = syncFolderOf(backup);
        if (err != 0) calls.unlink(to.constData());
        return err;
    }
    if (!noHardLinks(err)) return err;
    const QString temp = temporaryPath(QFileInfo(file).fileName(), QStringLiteral("backup"));
    calls.unlink(encoded(temp).constData());
    err = copyToPrivateFile(file, temp);
    if (err == 0) err = placeNewFile(temp, backup);
    if (err != 0) calls.unlink(encoded(temp).constData());
    return err;
}

int replaceFile(const QString& from, const QString& to) {
    if (::rename(encoded(from).constData(), encoded(to).constData()) != 0) return errno;
    return syncFolderOf(to);
}

int removeFile(const QString& path) {
    if (calls.unlink(encoded(path).constData()) != 0) return errno;
    // Gone either way; a delete lost to a power cut is only done again.
    syncFolderOf(path);
    return 0;
}

int removeTakenOverFile(const QString& path) {
    fileStepReached(FileStep::OldFileToRemove);
    // The commit removed the journal: that must be on the disk before the old
    // file's removal is, or a power cut could roll the take-over back without it.
    if (const int err = syncFolderOf(path)) return err;
    const int err = removeFile(path);
    if (err == 0) fileStepReached(FileStep::OldFileRemoved);
    return err;
}

bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return ::stat(encoded(a).constData(), &sa) == 0 && ::stat(encoded(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameContent(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(kChunk);
        if (ca.isEmpty() || ca != fb.read(kChunk)) return false;
    }
    return fb.atEnd();
}

}  // namespace adr
