/*
 * Works out the per-user data folder, and creates and enters a folder given by the caller.
 */
#include "app/user_data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "store/file_errors.h"
#include "version.h"

namespace adr {

QString userDataDir() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(APP_ID));
}

QString userDataDirForHelp() {
    const QString dir = userDataDir();
    const QString home = QDir::homePath();
    // The added slash stops a mere common prefix from matching: with the home /home/ann,
    // /home/anna/x stays whole.
    if (dir.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + dir.mid(home.size());
    return dir;
}

std::optional<QString> enterDataDir(const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    // Each missing level is made private, as the base folders of XDG should be.
    qsizetype at = clean.startsWith(QLatin1Char('/')) ? 1 : 0;
    // "/a/b" tries "/a", then "/a/b". Existing levels give EEXIST and keep their mode; a plain
    // file in the way also gives EEXIST and shows up as an error at the next level or in chdir.
    while (at <= clean.size()) {
        qsizetype slash = clean.indexOf(QLatin1Char('/'), at);
        if (slash < 0) slash = clean.size();
        const QByteArray level = QFile::encodeName(clean.left(slash));
        if (!level.isEmpty() && ::mkdir(level.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("%1 を作成できません（%2）")
                .arg(clean.left(slash), fileErrorReason(errno));
        at = slash + 1;
    }
    if (::chdir(QFile::encodeName(clean).constData()) != 0)
        return QStringLiteral("%1 に移動できません（%2）").arg(clean, fileErrorReason(errno));
    return std::nullopt;
}

}  // namespace adr
