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
// gets as far as replacing the Jet file's own name. One left by an earlier,
// stopped conversion was not made here and stays.
class BackupName {
  public:
    BackupName(QString backup, bool madeHere) : backup_(std::move(backup)), madeHere_(madeHere) {}
    ~BackupName() {
        if (madeHere_ && !kept_) removeFile(backup_);
    }
    BackupName(const BackupName&) = delete;
    BackupName& operator=(const BackupName&) = delete;
    void keep() { kept_ = true; }

  private:
    QString backup_;
    bool madeHere_;
    bool kept_ = false;
};

QString numberedBackup(const QString& file, int n) {
    return file + QStringLiteral(".jet-backup") +
           (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
}

// A backup an earlier conversion of this same file made before it was
// stopped: a second name of it, or a whole copy.
QString earlierBackupOf(const QString& file) {
    for (int n = 1; n <= kMaxBackups; ++n) {
        const QString candidate = numberedBackup(file, n);
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink()) return {};
        if (info.isSymLink() || !info.isFile()) continue;
        if (sameFile(file, candidate) || sameContent(file, candidate)) return candidate;
    }
    return {};
}

}  // namespace

QString freeBackupPath(const QString& file) {
    for (int n = 1; n <= kMaxBackups; ++n) {
        const QString candidate = numberedBackup(file, n);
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
            backupPath = earlierBackupOf(jetFile);
            const bool madeHere = backupPath.isEmpty();
            if (madeHere) {
                backupPath = freeBackupPath(jetFile);
                if (backupPath.isEmpty()) fail(EEXIST);
                if (const int err = makeBackupName(jetFile, backupPath)) fail(err);
            }
            BackupName backup(backupPath, madeHere);
            fileStepReached(FileStep::BackupNamed);
            // Another file that took the name meanwhile would be the one opened.
            if (findInWorkingDir(DB_FILE) != jetFile) fail(EEXIST);
            // The user's data file keeps the mode it had, writable by its owner.
            if (::chmod(QFile::encodeName(built.path()).constData(), jetMode | 0600) != 0)
                fail(errno);
            if (const int err = replaceFile(built.path(), jetFile)) fail(err);
            built.placed();
            backup.keep();
            // Only now is the backup the old file's one name: its mode is no
            // longer the Jet file's too.
            ::chmod(QFile::encodeName(backupPath).constData(), 0600);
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
