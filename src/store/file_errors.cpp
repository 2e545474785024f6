/*
 * Words errno values for the user and renames a file without overwriting another. Both work on
 * plain errno numbers, so a result of renameNoReplace can go straight to fileErrorReason or into a
 * FileError.
 */
#include "store/file_errors.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace adr {

QString fileErrorReason(int err) {
    // The system's own texts follow the locale and are often English: never shown.
    switch (err) {
        case EACCES:
        case EPERM: return QStringLiteral("使用する権限がありません");
        case EROFS: return QStringLiteral("書き込みできません");
        case ENOSPC:
        case EDQUOT: return QStringLiteral("ディスクの空きがありません");
        case EFBIG: return QStringLiteral("ファイルが大きすぎます");
        case EEXIST: return QStringLiteral("同じ名前のファイルがあります");
        case ENOENT: return QStringLiteral("ファイルがありません");
        case EISDIR: return QStringLiteral("同じ名前のフォルダーがあります");
        case ENOTDIR: return QStringLiteral("フォルダーがありません");
        case EBUSY:
        case ETXTBSY: return QStringLiteral("ほかのプログラムが使用中です");
        case EIO: return QStringLiteral("読み書きに失敗しました");
        case ENAMETOOLONG: return QStringLiteral("ファイル名が長すぎます");
        case EMFILE:
        case ENFILE: return QStringLiteral("開いているファイルが多すぎます");
        // placeNewFile also returns EOPNOTSUPP when neither a hard link nor a no-replace rename is
        // available.
        case EOPNOTSUPP:
        case ENOSYS:
            return QStringLiteral("このフォルダーのファイルシステムではファイルを安全に置けません");
        default: return QStringLiteral("ファイルを操作できません（エラー番号 %1）").arg(err);
    }
}

FileError::FileError(int err, const QString& file)
    : std::runtime_error(file.toStdString()), err_(err), file_(file) {}

int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Other errors are final: EEXIST, for one, means the name is taken, and the link would fail
    // too.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link never replaces either.
    if (::link(f.constData(), t.constData()) != 0) return errno;
    // Until this succeeds the file has both names. On failure the new one is taken away again,
    // leaving `from` as before.
    if (::unlink(f.constData()) != 0) {
        // Saved first, because the second unlink may overwrite errno.
        const int err = errno;
        ::unlink(t.constData());
        return err;
    }
    return 0;
}

}  // namespace adr
