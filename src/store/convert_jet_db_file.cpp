#include "store/convert_jet_db_file.h"

#include <QFileInfo>
#include <cerrno>
#include <optional>

#include "base/globals.h"
#include "store/connection.h"
#include "store/file_errors.h"
#include "store/jet_reader.h"
#include "store/open_database.h"

namespace adr {

namespace {

constexpr int kMaxBackups = 1000;

class Backup {
  public:
    Backup(QString original, QString backup)
        : original_(std::move(original)), backup_(std::move(backup)) {}
    const QString& path() const { return backup_; }
    // Puts the file back under its own name; 0 or the errno.
    int restore() const { return renameNoReplace(backup_, original_); }

  private:
    QString original_;
    QString backup_;
};

}  // namespace

QString freeBackupPath(const QString& file) {
    for (int n = 1; n <= kMaxBackups; ++n) {
        const QString candidate = file + QStringLiteral(".jet-backup") +
                                  (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
    return {};
}

QString convertJetDbFile(const QString& jetFile, TakeoverProgress* progress) {
    // The Jet file keeps its name until the new file is complete: a program
    // stopped before then finds it again at the next start.
    std::optional<Backup> backup;
    try {
        wholeFileStep([&] {
            JetDatabase jet = JetDatabase::open(jetFile);
            createDatabaseFile(
                DB_FILE,
                [&](Connection& db) { copyJetTables(jet, db, currentLayoutTables(), progress); },
                [&] {
                    const QString backupPath = freeBackupPath(jetFile);
                    const int err =
                        backupPath.isEmpty() ? EEXIST : renameNoReplace(jetFile, backupPath);
                    if (err != 0) throw TakeoverError(QString(), fileErrorReason(err));
                    backup.emplace(jetFile, backupPath);
                });
        });
    } catch (const TakeoverError& e) {
        if (!backup) throw JetConversionError(e, QString(), QString());
        const int err = backup->restore();
        if (err == 0) throw JetConversionError(e, QString(), QString());
        throw JetConversionError(e, backup->path(), fileErrorReason(err));
    }
    return backup->path();
}

}  // namespace adr
