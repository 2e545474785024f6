#pragma once

#include <QString>

#include "store/convert_old_data.h"

namespace adr {

class TakeoverProgress;

// Why a conversion failed: the table and reason of TakeoverError. The Jet file
// is then under its own name as it was.
class JetConversionError : public TakeoverError {
  public:
    explicit JetConversionError(const TakeoverError& cause) : TakeoverError(cause) {}
};

// The current database file written by a Jet-based build holds the user's real
// data. It is built anew, whole, in the current format with that data; the Jet
// file is given a backup name as well (never over an existing file), and then
// the new file takes the Jet file's name in one rename. At every moment that
// name holds the whole Jet file or the whole new one. A backup of this same
// file that a stopped conversion left is used again. The new file keeps the
// Jet file's mode; the backup is made readable by its owner only once it is
// the Jet file's one name. Returns the backup's path. Throws JetConversionError.
QString convertJetDbFile(const QString& jetFile, TakeoverProgress* progress);

// The first free backup name for `file` in its directory: "<name>.jet-backup",
// then "<name>.jet-backup-2" and so on. Empty when none is free.
QString freeBackupPath(const QString& file);

}  // namespace adr
