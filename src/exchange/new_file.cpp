#include "exchange/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "exchange/exchange_error.h"
#include "store/file_errors.h"

namespace adr {

NewFile::NewFile(const QString& path, bool replace) : path_(path), replace_(replace) {
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || path.endsWith(QLatin1Char('/')))
        throw ExchangeError(path, 0, QStringLiteral("ファイル名がありません"));
    struct stat st {};
    const QByteArray target = QFile::encodeName(path);
    if (::lstat(target.constData(), &st) == 0) {
        if (!replace) fail(EEXIST);
        if (S_ISDIR(st.st_mode)) throw ExchangeError(path, 0, QStringLiteral("フォルダーです"));
    }
    temp_ = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    // mkstemp creates the file exclusively with mode 0600 whatever the umask.
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        fail(err);
    }
    ::fchmod(fd_, S_IRUSR | S_IWUSR);
}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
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
}

void NewFile::commit() {
    if (::fsync(fd_) != 0) fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) fail(errno);
    const QString temp = QFile::decodeName(temp_);
    if (replace_) {
        if (::rename(temp_.constData(), QFile::encodeName(path_).constData()) != 0) fail(errno);
    } else if (const int err = renameNoReplace(temp, path_)) {
        fail(err);
    }
    temp_.clear();
}

}  // namespace adr
