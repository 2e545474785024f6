#include "store/convert_jet_db_file.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "base/globals.h"
#include "store/connection.h"
#include "store/file_errors.h"
#include "store/file_names.h"
#include "store/file_steps.h"
#include "store/jet_reader.h"
#include "store/open_database.h"

namespace adr {

namespace {

constexpr int kMaxBackups = 1000;

[[noreturn]] void fail(int err) { throw TakeoverError(QString(), fileErrorReason(err)); }

// The second name of the Jet file, taken away again unless the conversion
// gets as far as replacing the Jet file's own name.
class BackupName {
  public:
    BackupName(QString file, QString backup, mode_t fileMode)
        : file_(std::move(file)), backup_(std::move(backup)), fileMode_(fileMode) {}
    ~BackupName() {
        if (kept_) return;
        // A hard link made the Jet file private too: its mode comes back.
        const bool linked = sameFile(file_, backup_);
        removeFile(backup_);
        if (linked) ::chmod(QFile::encodeName(file_).constData(), fileMode_);
    }
    BackupName(const BackupName&) = delete;
    BackupName& operator=(const BackupName&) = delete;
    void keep() { kept_ = true; }

  private:
    QString file_, backup_;
    mode_t fileMode_;
    bool kept_ = false;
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
    QString backupPath;
    try {
        wholeFileStep([&] {
            struct stat st {};
            if (::stat(QFile::encodeName(jetFile).constData(), &st) != 0) fail(errno);
            const mode_t jetMode = st.st_mode & 0777;
            JetDatabase jet = JetDatabase::open(jetFile);
            // Built whole under a temporary name while the Jet file keeps its own.
            NewDatabaseFile built(DB_FILE, [&](Connection& db) {
                copyJetTables(jet, db, currentLayoutTables(), progress);
            });
            backupPath = freeBackupPath(jetFile);
            if (backupPath.isEmpty()) fail(EEXIST);
            if (const int err = makeBackupName(jetFile, backupPath)) fail(err);
            BackupName backup(jetFile, backupPath, jetMode);
            fileStepReached(FileStep::BackupNamed);
            // Another file that took the name meanwhile would be the one opened.
            if (findInWorkingDir(DB_FILE) != jetFile) fail(EEXIST);
            // The user's data file keeps the mode it had, writable by its owner.
            if (::chmod(QFile::encodeName(built.path()).constData(), jetMode | 0600) != 0)
                fail(errno);
            if (const int err = replaceFile(built.path(), jetFile)) fail(err);
            built.placed();
            backup.keep();
            fileStepReached(FileStep::NewFilePlaced);
        });
    } catch (const FileError& e) {
        throw JetConversionError(TakeoverError(QString(), e.reason()));
    } catch (const TakeoverError& e) {
        throw JetConversionError(e);
    }
    return backupPath;
}

}  // namespace adr
