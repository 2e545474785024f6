#pragma once

#include <QString>

namespace adr {

// The current database file written by a Jet-based build holds the user's real
// data: it is kept under a backup name (never over an existing file) and the
// file is built anew, whole, in the current format with that data. The user is
// told the backup's name. When the conversion fails, the Jet file is put back
// under its own name, the failure is shown and the program ends. False then.
bool convertJetDbFile(const QString& jetFile);

// The first free backup name for `file` in its directory: "<name>.jet-backup",
// then "<name>.jet-backup-2" and so on. Empty when none is free.
QString freeBackupPath(const QString& file);

}  // namespace adr
