#pragma once

#include <QByteArray>
#include <QString>

namespace adr::test {

// A copy of a Jet 4 file in which the inline memo that begins with `memoStart`
// is replaced by `memo`, stored as a chain of LVAL pages appended to the file
// (the way Jet keeps memos too long for one page). Empty when the memo is not
// found or not stored inline.
QByteArray jetWithLongMemo(const QByteArray& file, const QString& memoStart, const QString& memo);

// A copy of a Jet 4 file in which the inline memo that begins with `memoStart`
// points to a page the file does not have, as in a damaged file.
QByteArray jetWithBrokenMemo(const QByteArray& file, const QString& memoStart);

// Writes `bytes` to `path`; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace adr::test
