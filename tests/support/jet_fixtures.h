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

// Ways a long memo made by jetWithLongMemo is damaged.
enum class MemoDamage {
    FileCut,         // the file ends inside the memo's second page
    FileCutAtAPage,  // the file ends after the memo's first page
    ChainEndsEarly,  // the last page but one points to no next page
    ChainLoops,      // the last page points back to the first
    HeaderTooLong,   // the header promises two bytes more than the chain holds
};
QByteArray jetWithDamagedMemo(const QByteArray& file, const QString& memoStart, const QString& memo,
                              MemoDamage damage);

// A copy of a Jet 4 file in which the inline memo that begins with `memoStart`
// has `delta` added to the length in its header. Empty when not found.
QByteArray jetWithInlineMemoLength(const QByteArray& file, const QString& memoStart, int delta);

// A copy of a Jet 4 file in which the place of the data row holding the
// stored text `inRow` is moved by `delta` bytes, so that it points into other
// bytes. Empty when the text is not found in a row.
QByteArray jetWithRowPlaceMoved(const QByteArray& file, const QString& inRow, int delta);

// A copy of `file` in which the one occurrence of `from` is replaced by `to`
// of the same size (stored text of the same length is changed in place).
// Empty when `from` does not occur exactly once or the sizes differ.
QByteArray jetWithBytesReplaced(const QByteArray& file, const QByteArray& from,
                                const QByteArray& to);
// The same for uncompressed Jet 4 text: both as UTF-16LE.
QByteArray jetWithTextReplaced(const QByteArray& file, const QString& from, const QString& to);
// The bytes of `text` as Jet 4 keeps uncompressed text.
QByteArray utf16le(const QString& text);

// A copy of a Jet 4 file in which the table whose definition names `column`
// no longer has that column, as when it is deleted in Access after rows were
// written: its entry and name leave the table definition, the column counts
// (all and variable) go down by one, and the count of columns a row may have
// stays. The rows keep their place for the value. Empty when the column is
// not found in a one-page table definition.
QByteArray jetWithColumnDropped(const QByteArray& file, const QString& column);

// Writes `bytes` to `path`; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace adr::test
