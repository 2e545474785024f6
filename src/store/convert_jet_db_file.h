#pragma once

#include <QString>

#include "store/convert_old_data.h"

namespace adr {

class TakeoverProgress;

// Why a conversion failed (the table and reason of TakeoverError) and where
// the Jet file is now: under its own name, or left under `backupPath` because
// putting it back failed for `restoreReason`.
class JetConversionError : public TakeoverError {
  public:
    JetConversionError(const TakeoverError& cause, QString backupPath, QString restoreReason)
        : TakeoverError(cause),
          backupPath_(std::move(backupPath)),
          restoreReason_(std::move(restoreReason)) {}
    bool keptAsIs() const { return backupPath_.isEmpty(); }
    const QString& backupPath() const { return backupPath_; }
    const QString& restoreReason() const { return restoreReason_; }

  private:
    QString backupPath_;
    QString restoreReason_;
};

// The current database file written by a Jet-based build holds the user's real
// data: it is kept under a backup name (never over an existing file) and the
// file is built anew, whole, in the current format with that data. Returns the
// backup's path. When the conversion fails, the Jet file is put back under its
// own name and JetConversionError is thrown.
QString convertJetDbFile(const QString& jetFile, TakeoverProgress* progress);

// The first free backup name for `file` in its directory: "<name>.jet-backup",
// then "<name>.jet-backup-2" and so on. Empty when none is free.
QString freeBackupPath(const QString& file);

}  // namespace adr
