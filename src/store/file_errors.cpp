#include "store/file_errors.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace adr {

QString fileErrorReason(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return QStringLiteral("使用する権限がありません");
        case EROFS: return QStringLiteral("書き込みできません");
        case ENOSPC:
        case EDQUOT: return QStringLiteral("ディスクの空きがありません");
        case EEXIST: return QStringLiteral("同じ名前のファイルがあります");
        case ENOENT: return QStringLiteral("ファイルがありません");
        case EBUSY: return QStringLiteral("ほかのプログラムが使用中です");
        default:
            return QStringLiteral("ファイルを操作できません（%1）")
                .arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link never replaces either.
    if (::link(f.constData(), t.constData()) != 0) return errno;
    if (::unlink(f.constData()) != 0) {
        const int err = errno;
        ::unlink(t.constData());
        return err;
    }
    return 0;
}

int removeFile(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}

}  // namespace adr
