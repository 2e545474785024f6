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

// Puts the finished file `from` in place as `to`, never over a file that is
// there: a hard link where the file system has them, else a copy into a file
// created exclusively. Returns 0, or the errno of the failure (EEXIST when
// `to` exists). `from` stays in either case.
int placeNewFile(const QString& from, const QString& to);
// The copy half of placeNewFile; a partly written copy is removed again.
int copyToNewFile(const QString& from, const QString& to);

}  // namespace adr
