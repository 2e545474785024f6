#include "store/convert_jet_db_file.h"

#include <QFileInfo>
#include <cerrno>
#include <optional>

#include "base/globals.h"
#include "base/program_end.h"
#include "screens/convert/adr_cnvt.h"
#include "store/connection.h"
#include "store/convert_old_data.h"
#include "store/file_errors.h"
#include "store/jet_reader.h"
#include "store/open_database.h"
#include "base/messages.h"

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

bool convertJetDbFile(const QString& jetFile) {
    const QString name = QFileInfo(jetFile).fileName();
    auto failAndEnd = [&](const QString& what, const QString& after) {
        MSG(what + QStringLiteral("\r\n") + after +
            QStringLiteral("処理を続行できないので終了します"));
        END_PROGRAM();
        return false;
    };
    const QString keptAsIs = QStringLiteral("%1は元のまま残してあります｡").arg(name);

    // The Jet file keeps its name until the new file is complete: a program
    // stopped before then finds it again at the next start.
    std::optional<Backup> backup;
    try {
        JetDatabase jet = [&] {
            try {
                return JetDatabase::open(jetFile);
            } catch (const JetError& e) {
                throw TakeoverError(QString(), e.reason());
            }
        }();
        AdrCnvt window;  // closed however the conversion ends
        try {
            createDatabaseFile(
                DB_FILE,
                [&](Connection& db) { copyJetTables(jet, db, currentLayoutTables(), &window); },
                [&] {
                    const QString backupPath = freeBackupPath(jetFile);
                    const int err =
                        backupPath.isEmpty() ? EEXIST : renameNoReplace(jetFile, backupPath);
                    if (err != 0) throw TakeoverError(QString(), fileErrorReason(err));
                    backup.emplace(jetFile, backupPath);
                });
        } catch (const DbError& e) {
            throw TakeoverError(QString(), e.reason());
        }
    } catch (const TakeoverError& e) {
        const QString what =
            e.table().isEmpty()
                ? QStringLiteral("%1を新しい形式に変換できませんでした（%2）").arg(name, e.reason())
                : QStringLiteral("%1の表「%2」を新しい形式に変換できませんでした（%3）")
                      .arg(name, e.table(), e.reason());
        if (!backup) return failAndEnd(what, keptAsIs);
        const int err = backup->restore();
        const QString after =
            err == 0 ? keptAsIs
                     : QStringLiteral("元のファイルは%1として残っています（%2）｡")
                           .arg(QFileInfo(backup->path()).fileName(), fileErrorReason(err));
        return failAndEnd(what, after);
    }
    MSG(QStringLiteral("%1を新しい形式に変換しました\r\n変換前のファイルは%2として残してあります")
            .arg(name, QFileInfo(backup->path()).fileName()));
    return true;
}

}  // namespace adr
