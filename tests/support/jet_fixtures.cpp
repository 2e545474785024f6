/*
 * Makes altered copies of Jet 4 database files in memory, so that tests can read long, damaged or
 * changed data without a prepared file for each case. The functions find their place by searching
 * for stored text, work out the surrounding header, row or page from it, and patch numbers there.
 * jetWithDamagedMemo builds on the page chain that jetWithLongMemo appends. The input is never
 * changed, and an empty result means the wanted place was not found or did not fit.
 */
#include "jet_fixtures.h"

#include <QFile>
#include <cstdint>

namespace adr::test {

namespace {

constexpr int kPageSize = 4096;      // Jet 4
constexpr int kRowCountOffset = 12;  // Jet 4 data page: row count, then row offsets
constexpr int kMemoHeaderSize = 12;  // length + flags, page/row of the first LVAL row, 0
constexpr std::uint32_t kInlineFlag = 0x80000000u;
// 4096 - 12 - 4 - 4 = 4076 bytes of memo per page: the first 4 taken off are the row count and the
// one row offset, the last 4 the next pointer. The number is even, so no UTF-16 unit is split
// between pages.
constexpr int kChunk =
    kPageSize - kRowCountOffset - 4 - 4;  // after the header and the next pointer

// Low byte first, so 0x1234 is stored as 34 12; higher bits are dropped. The two bytes must
// already exist in the buffer.
void putInt16(QByteArray& b, int at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

void putInt32(QByteArray& b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
// higher bytes.
std::uint32_t int32At(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// Copies the units as they lie in memory, which is UTF-16LE on a little-endian machine.
QByteArray ucs2(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

}  // namespace

QByteArray jetWithLongMemo(const QByteArray& file, const QString& memoStart, const QString& memo) {
    if (file.size() % kPageSize != 0) return {};
    const qsizetype at = file.indexOf(ucs2(memoStart));
    // Covers both a text that is not found (-1) and one too near the start of the file to have a
    // header before it.
    if (at < kMemoHeaderSize) return {};
    const qsizetype header = at - kMemoHeaderSize;
    if ((int32At(file, header) & kInlineFlag) == 0) return {};

    const QByteArray data = ucs2(memo);
    QByteArray out = file;
    // Pages are numbered from 0, so a file of 10 pages gets its first appended page as number 10.
    // This holds only because the size was checked to be whole pages.
    const auto firstPage = static_cast<std::uint32_t>(file.size() / kPageSize);
    // Rounds up: a memo of 3000 UTF-16 units is 6000 bytes and takes two pages, one of 4076 bytes
    // and one of 1924.
    const auto pages = static_cast<std::uint32_t>((data.size() + kChunk - 1) / kChunk);
    putInt32(out, static_cast<int>(header),
             static_cast<std::uint32_t>(data.size()));  // no flags: multi-page
    // A pointer keeps the page number above the low byte and the row number in it; page 10, row 0
    // becomes 0xA00.
    putInt32(out, static_cast<int>(header) + 4, firstPage << 8);
    putInt32(out, static_cast<int>(header) + 8, 0);

    for (std::uint32_t p = 0; p < pages; ++p) {
        const QByteArray chunk = data.mid(static_cast<qsizetype>(p) * kChunk, kChunk);
        QByteArray page(kPageSize, '\0');
        page[0] = 0x01;  // data page
        page[1] = 0x01;
        page.replace(4, 4, "LVAL");
        const int rowSize = 4 + static_cast<int>(chunk.size());
        // The single row ends at the end of the page. A full chunk gives a row of 4080 bytes at 16
        // and no free space; 100 bytes give a row of 104 at 3992 and 3976 bytes free.
        const int rowStart = kPageSize - rowSize;
        putInt16(page, 2,
                 static_cast<std::uint32_t>(rowStart - kRowCountOffset - 4));  // free space
        putInt16(page, kRowCountOffset, 1);
        putInt16(page, kRowCountOffset + 2, static_cast<std::uint32_t>(rowStart));
        // The last page gets 0, which ends the chain.
        const std::uint32_t next = p + 1 < pages ? (firstPage + p + 1) << 8 : 0;
        putInt32(page, rowStart, next);
        page.replace(rowStart + 4, chunk.size(), chunk);
        out += page;
    }
    return out;
}

QByteArray jetWithBrokenMemo(const QByteArray& file, const QString& memoStart) {
    const qsizetype at = file.indexOf(ucs2(memoStart));
    if (at < kMemoHeaderSize) return {};
    const qsizetype header = at - kMemoHeaderSize;
    if ((int32At(file, header) & kInlineFlag) == 0) return {};
    QByteArray out = file;
    // 100 pages past the end of the file, so the pointer cannot hit an existing page. The length
    // set below has no inline flag, so a reader has to follow that pointer.
    const auto missingPage = static_cast<std::uint32_t>(file.size() / kPageSize + 100);
    putInt32(out, static_cast<int>(header), 5000);
    putInt32(out, static_cast<int>(header) + 4, missingPage << 8);
    return out;
}

QByteArray jetWithDamagedMemo(const QByteArray& file, const QString& memoStart, const QString& memo,
                              MemoDamage damage) {
    QByteArray out = jetWithLongMemo(file, memoStart, memo);
    // The original size tells where the appended pages begin, and the growth of the file how many
    // there are.
    const auto firstPage = static_cast<std::uint32_t>(file.size() / kPageSize);
    const auto pages = static_cast<std::uint32_t>((out.size() - file.size()) / kPageSize);
    // With fewer than three pages the last but one would be the first page itself. The test for
    // empty also catches a page count worked out from a failed copy.
    if (out.isEmpty() || pages < 3) return {};
    // The place of the one row of an appended page, where its next pointer is.
    auto rowOf = [&](std::uint32_t page) {
        const qsizetype at = static_cast<qsizetype>(page) * kPageSize + kRowCountOffset + 2;
        return static_cast<qsizetype>(page) * kPageSize +
               (static_cast<unsigned char>(out[at]) |
                (static_cast<unsigned char>(out[at + 1]) << 8));
    };
    const qsizetype header = file.indexOf(ucs2(memoStart)) - kMemoHeaderSize;
    switch (damage) {
        case MemoDamage::FileCut:
            // With firstPage 10 this keeps 11 whole pages and 1365 bytes of the twelfth.
            out.truncate(static_cast<qsizetype>(firstPage + 1) * kPageSize + kPageSize / 3);
            break;
        case MemoDamage::FileCutAtAPage:
            out.truncate(static_cast<qsizetype>(firstPage + 1) * kPageSize);
            break;
        case MemoDamage::ChainEndsEarly:
            // The last page stays in the file but is no longer reached, while the header still
            // promises the full length.
            putInt32(out, static_cast<int>(rowOf(firstPage + pages - 2)), 0);
            break;
        case MemoDamage::ChainLoops:
            putInt32(out, static_cast<int>(rowOf(firstPage + pages - 1)), firstPage << 8);
            break;
        case MemoDamage::HeaderTooLong:
            putInt32(out, static_cast<int>(header), int32At(out, header) + 2);
            break;
    }
    return out;
}

QByteArray jetWithInlineMemoLength(const QByteArray& file, const QString& memoStart, int delta) {
    const qsizetype at = file.indexOf(ucs2(memoStart));
    if (at < kMemoHeaderSize) return {};
    const qsizetype header = at - kMemoHeaderSize;
    const std::uint32_t head = int32At(file, header);
    if ((head & kInlineFlag) == 0) return {};
    QByteArray out = file;
    // A negative delta wraps in the unsigned sum and so subtracts. The flag bits at the top stay
    // as long as the change does not carry or borrow into them.
    putInt32(out, static_cast<int>(header), head + static_cast<std::uint32_t>(delta));
    return out;
}

QByteArray jetWithRowPlaceMoved(const QByteArray& file, const QString& inRow, int delta) {
    const qsizetype at = file.indexOf(ucs2(inRow));
    if (at < 0) return {};
    // Integer division rounds down to the start of the page: a text at 10000 lies in the page at
    // 8192.
    const qsizetype page = at / kPageSize * kPageSize;
    auto int16At = [&](qsizetype i) {
        return static_cast<int>(static_cast<unsigned char>(file[i]) |
                                (static_cast<unsigned char>(file[i + 1]) << 8));
    };
    const int rows = int16At(page + kRowCountOffset);
    int end = kPageSize;  // rows lie from the end of the page down
    for (int r = 0; r < rows; ++r) {
        const qsizetype place = page + kRowCountOffset + 2 + 2 * r;
        // Only the low 13 bits are the offset for finding the row; the move below is added to the
        // full number, so the upper bits are kept if nothing carries into them.
        const int start = int16At(place) & 0x1fff;
        // A row reaches from its start to the start of the row before it. With starts 4000 and
        // 3900, row 0 is 4000 to 4095 and row 1 is 3900 to 3999.
        if (at >= page + start && at < page + end) {
            QByteArray out = file;
            putInt16(out, static_cast<int>(place),
                     static_cast<std::uint32_t>(int16At(place) + delta));
            return out;
        }
        end = start;
    }
    return {};
}

QByteArray jetWithBytesReplaced(const QByteArray& file, const QByteArray& from,
                                const QByteArray& to) {
    const qsizetype at = file.indexOf(from);
    // The second search starts one byte further on, so an overlapping second occurrence is refused
    // too.
    if (at < 0 || file.indexOf(from, at + 1) >= 0 || from.size() != to.size()) return {};
    QByteArray out = file;
    out.replace(at, to.size(), to);
    return out;
}

QByteArray jetWithTextReplaced(const QByteArray& file, const QString& from, const QString& to) {
    return jetWithBytesReplaced(file, ucs2(from), ucs2(to));
}

// Looks through the table definitions for the column's name, cuts its name and entry out of a copy
// of that page, and pads the page to its old size so that no other page moves. The first table
// with such a column is the one changed.
QByteArray jetWithColumnDropped(const QByteArray& file, const QString& column) {
    // The Jet 4 table definition page: its length, the counts, then the
    // entries of the indexes and of the columns, then the columns' names.
    constexpr int kDefLength = 8, kVarColumns = 43, kColumns = 45, kRealIndexes = 51;
    constexpr int kEntriesStart = 63, kIndexEntry = 12, kColumnEntry = 25;
    constexpr unsigned char kFixedFlag = 0x01;
    const auto int16At = [](const QByteArray& b, qsizetype at) {
        return static_cast<int>(static_cast<unsigned char>(b[at]) |
                                (static_cast<unsigned char>(b[at + 1]) << 8));
    };
    if (file.size() % kPageSize != 0) return {};
    const QByteArray wanted = ucs2(column);
    for (qsizetype page = 1; page < file.size() / kPageSize; ++page) {
        const qsizetype base = page * kPageSize;
        // Passes over pages that are no table definition, and definitions that go on in another
        // page.
        if (file[base] != 2 || int32At(file, base + 4) != 0) continue;
        const int columns = int16At(file, base + kColumns);
        const int entries =
            kEntriesStart + static_cast<int>(int32At(file, base + kRealIndexes)) * kIndexEntry;
        // With 2 indexes the column entries start at 63 + 24 = 87; with 5 columns the names start
        // at 87 + 125 = 212.
        int name = entries + columns * kColumnEntry;
        for (int c = 0; c < columns && name < kPageSize; ++c) {
            const int length = int16At(file, base + name);
            // Each name is a 2-byte length in bytes and then the text. Names and entries are in
            // the same order, so c counts both.
            if (file.mid(base + name + 2, length) != wanted) {
                name += 2 + length;
                continue;
            }
            QByteArray def = file.mid(base, kPageSize);
            const int entry = entries + c * kColumnEntry;
            const bool fixed = static_cast<unsigned char>(def[entry + 15]) & kFixedFlag;
            // The name first: it lies after the entry.
            def.remove(name, 2 + length);
            def.remove(entry, kColumnEntry);
            // A name of 4 letters has 8 bytes, so 25 + 2 + 8 = 35 zero bytes are added at the end.
            const int removed = kColumnEntry + 2 + length;
            def.append(QByteArray(removed, '\0'));
            putInt16(def, kColumns, static_cast<std::uint32_t>(columns - 1));
            // Only a column whose fixed flag is clear was counted among the variable ones.
            if (!fixed)
                putInt16(def, kVarColumns,
                         static_cast<std::uint32_t>(int16At(def, kVarColumns) - 1));
            putInt32(def, kDefLength,
                     int32At(def, kDefLength) - static_cast<std::uint32_t>(removed));
            putInt16(def, 2, static_cast<std::uint32_t>(int16At(def, 2) + removed));
            QByteArray out = file;
            out.replace(base, kPageSize, def);
            return out;
        }
    }
    return {};
}

QByteArray utf16le(const QString& text) { return ucs2(text); }

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace adr::test
