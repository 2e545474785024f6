#pragma once

#include <QString>

namespace adr {

// What a failed file operation's errno means, in words the user reads.
QString fileErrorReason(int err);

// Renames `from` to `to` without ever replacing a file at `to`; 0 or the errno.
int renameNoReplace(const QString& from, const QString& to);

// Deletes a file; 0 or the errno.
int removeFile(const QString& path);

}  // namespace adr
