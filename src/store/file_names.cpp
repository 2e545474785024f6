#include "store/file_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace adr {

QStringList allInWorkingDir(const QString& name) {
    QStringList found;
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return found;
    const QDir dir = QDir::current();
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) found << entry;
    found.sort(Qt::CaseSensitive);
    return found;
}

std::optional<QString> findInWorkingDir(const QString& name) {
    // Every spelling of a name reaches the same file, also when files differing
    // only in case stand side by side: the first in code point order.
    const QStringList found = allInWorkingDir(name);
    if (found.isEmpty()) return std::nullopt;
    return QDir::current().filePath(found.front());
}

QString pathInWorkingDir(const QString& name) {
    return findInWorkingDir(name).value_or(QDir::current().filePath(name));
}

int placeNewFile(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) == 0) return 0;
    const int err = errno;
    if (err == EEXIST) return err;
    // FAT and many network file systems have no hard links.
    return copyToNewFile(from, to);
}

int copyToNewFile(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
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
    if (::close(out) != 0 && err == 0) err = errno;
    ::close(in);
    // Created exclusively above, so it is ours to remove.
    if (err != 0) ::unlink(target.constData());
    return err;
}

}  // namespace adr
