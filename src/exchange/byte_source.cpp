/*
 * Reads a regular file through one block buffer. The bytes from pos_ to end_ are still to be
 * taken, and fill() may run only when none are left, since it overwrites the block. Lines are
 * counted along the way for error messages.
 */
#include "exchange/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "exchange/exchange_error.h"
#include "store/file_errors.h"

namespace adr {

namespace {

constexpr std::size_t BLOCK = 256 * 1024;

}  // namespace

ByteSource::ByteSource(const QString& path) : path_(path), buffer_(BLOCK) {
    // Not blocking on open, so that a named pipe cannot make the import wait forever.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw ExchangeError(path, 0, fileErrorReason(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw ExchangeError(path, 0, QStringLiteral("通常のファイルではありません"));
    }
}

ByteSource::~ByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool ByteSource::fill() {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            pos_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        throw ExchangeError(path_, line_, fileErrorReason(errno));
    }
}

bool ByteSource::readLine(QByteArray& line, std::size_t limit, const QString& tooLong) {
    line.clear();
    bool any = false;
    for (;;) {
        if (pos_ == end_ && !fill()) break;
        any = true;
        const char* from = buffer_.data() + pos_;
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_));
        const std::size_t take = lf ? static_cast<std::size_t>(lf - from) : end_ - pos_;
        // The spare byte is for a CR before the LF: with a limit of 10, ten bytes and a CR pass,
        // while eleven other bytes fail at the check after the CR is cut.
        if (static_cast<std::size_t>(line.size()) + take > limit + 1)
            throw ExchangeError(path_, line_, tooLong);
        line.append(from, static_cast<qsizetype>(take));
        pos_ += take;
        if (lf) {
            ++pos_;
            ++line_;
            if (line.endsWith('\r')) line.chop(1);
            if (static_cast<std::size_t>(line.size()) > limit)
                throw ExchangeError(path_, line_ - 1, tooLong);
            return true;
        }
    }
    if (line.endsWith('\r')) line.chop(1);
    if (static_cast<std::size_t>(line.size()) > limit) throw ExchangeError(path_, line_, tooLong);
    // False just when no byte was left; an empty line gives true.
    return any;
}

void ByteSource::rewind() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) throw ExchangeError(path_, 0, fileErrorReason(errno));
    // Drops the buffered block, which no longer matches the file position.
    pos_ = end_ = 0;
    line_ = 1;
}

}  // namespace adr
