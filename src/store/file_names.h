#pragma once

#include <QString>
#include <optional>

namespace adr {

// The path of the file in the working directory whose name equals `name`
// without regard to case; an exact match wins. Empty when there is none.
std::optional<QString> findInWorkingDir(const QString& name);

// The path that `name` would have if created in the working directory: the
// existing file of that name (any case) or the name as given.
QString pathInWorkingDir(const QString& name);

}  // namespace adr
