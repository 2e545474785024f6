#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace adr {

class Connection;

// What tells one old file from another: its size and a hash of its whole
// content. The name and the modification time are kept for whoever reads the
// record; a copy of the same file has another time, and is the same file.
struct OldFileMark {
    QString name;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // since 1970, UTC
    QByteArray sha256;            // hex

    // Reads the file at `path`. Throws TakeoverError naming the reason.
    static OldFileMark of(const QString& path);
};

// The table of old files whose data the current file took over. Files made
// before there was one have none; the first take-over creates it.
inline constexpr const char* TAKEOVER_TABLE = "引継ぎ記録";

// Records `mark` in the current file, inside the take-over's transaction.
void recordTakeover(Connection& db, const OldFileMark& mark);

// Whether the current file records that the old file at `path` was taken over.
// Reads only. False also when the file cannot be read: the take-over then says why.
bool wasTakenOver(const QString& path);

}  // namespace adr
