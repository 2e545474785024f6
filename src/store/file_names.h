#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace adr {

// The names of the files in the working directory that equal `name` without
// regard to case, in code point order.
QStringList allInWorkingDir(const QString& name);

// The path of the file in the working directory whose name equals `name`
// without regard to case: the first of allInWorkingDir, so that every spelling
// of a name reaches the same file. Empty when there is none.
std::optional<QString> findInWorkingDir(const QString& name);

// The path that `name` would have if created in the working directory: the
// existing file of that name (any case) or the name as given.
QString pathInWorkingDir(const QString& name);

}  // namespace adr
