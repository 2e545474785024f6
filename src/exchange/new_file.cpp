#include "exchange/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "exchange/exchange_error.h"
#include "store/file_errors.h"
#include "store/file_steps.h"

namespace adr {

namespace {

const QString kTemporaryKind = QStringLiteral("export");

// A kernel or file system without unnamed files says so with one of these.
bool noUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Gives the unnamed file `fd` the name `to`, never over a file there.
int nameUnnamed(int fd, const QByteArray& to) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int err = errno;
    // Without /proc; this form needs a privilege, so it comes second.
    if (err == ENOENT && ::linkat(fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0) return 0;
    return err;
}

}  // namespace

NewFile::NewFile(const QString& path, bool replace) : path_(path), replace_(replace) {
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || path.endsWith(QLatin1Char('/')))
        throw ExchangeError(path, 0, QStringLiteral("ファイル名がありません"));
    // What an export to this name that was killed left behind.
    removeStaleTemporariesIn(info.path(), info.fileName(), {kTemporaryKind});
    struct stat st {};
    const QByteArray target = QFile::encodeName(path);
    if (::lstat(target.constData(), &st) == 0) {
        if (!replace) fail(EEXIST);
        if (S_ISDIR(st.st_mode)) throw ExchangeError(path, 0, QStringLiteral("フォルダーです"));
    }
    temporary_ = QFile::encodeName(QStringLiteral("%1/.%2.%3.%4")
                                       .arg(info.path(), info.fileName())
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(kTemporaryKind));
    // An unnamed file needs no cleaning after a kill: it has no name to outlive it.
    fd_ = fileCalls().openUnnamed(QFile::encodeName(info.path()).constData());
    if (fd_ < 0) {
        if (!noUnnamedFiles(errno)) fail(errno);
        fd_ = ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) fail(errno);
        named_ = true;
    }
    // The umask can only take bits away; this puts back any it took from 0600.
    ::fchmod(fd_, S_IRUSR | S_IWUSR);
}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (named_) ::unlink(temporary_.constData());
}

void NewFile::fail(int err) { throw ExchangeError(path_, 0, fileErrorReason(err)); }

void NewFile::write(const QByteArray& bytes) {
    const char* p = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    fileStepReached(FileStep::PartWritten);
}

void NewFile::commit() {
    if (::fsync(fd_) != 0) fail(errno);
    fileStepReached(FileStep::NewFileBuilt);
    const QByteArray target = QFile::encodeName(path_);
    if (!named_) {
        // Replacing takes a rename, and a rename takes a name.
        if (const int err = nameUnnamed(fd_, replace_ ? temporary_ : target)) fail(err);
        named_ = replace_;
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) fail(errno);
    if (named_) {
        fileStepReached(FileStep::TemporaryNamed);
        if (replace_) {
            if (::rename(temporary_.constData(), target.constData()) != 0) fail(errno);
        } else if (const int err = renameNoReplace(QFile::decodeName(temporary_), path_)) {
            fail(err);
        }
        named_ = false;
    }
    // The new name is on the disk only once its folder is.
    if (const int err = syncFolderOf(path_)) fail(err);
    fileStepReached(FileStep::NewFilePlaced);
}

}  // namespace adr
