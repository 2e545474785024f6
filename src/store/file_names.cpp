#include "store/file_names.h"

#include <QDir>
#include <QFileInfo>

namespace adr {

std::optional<QString> findInWorkingDir(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return std::nullopt;
    const QDir dir = QDir::current();
    if (QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    }
    return std::nullopt;
}

QString pathInWorkingDir(const QString& name) {
    return findInWorkingDir(name).value_or(QDir::current().filePath(name));
}

}  // namespace adr
