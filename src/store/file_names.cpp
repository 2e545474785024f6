#include "store/file_names.h"

#include <QDir>
#include <QFileInfo>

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

}  // namespace adr
