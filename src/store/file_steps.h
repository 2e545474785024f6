#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>

namespace adr {

// The calls that give a file a name or take one away. Tests put others in
// place to stand for a file system without hard links, or a refused delete.
struct FileCalls {
    int (*link)(const char* from, const char* to);
    // Renames without ever replacing a file at `to` (renameat2 RENAME_NOREPLACE).
    int (*renameNoReplace)(const char* from, const char* to);
    int (*unlink)(const char* path);
    // Opens an unnamed file in `folder` for writing (O_TMPFILE), mode 0600;
    // the descriptor, or -1 with errno set.
    int (*openUnnamed)(const char* folder);
};
const FileCalls& systemFileCalls();
// The calls in use; the system's unless a test changed them.
FileCalls& fileCalls();

// The points between the steps that change which file holds a name.
enum class FileStep {
    PartWritten,      // a part of a new file is written, not yet all of it
    NewFileBuilt,     // complete and synced under its temporary name, or none
    TemporaryNamed,   // complete under a temporary name, about to replace a file
    BackupNamed,      // the Jet file has its backup name as well
    NewFilePlaced,    // under its final name, the folder synced
    OldFileToRemove,  // the take-over is committed; its old file is still there
    OldFileRemoved,
};
// Runs at each of those points. Tests stop the program there, as a kill or a
// power cut would.
using FileStepHook = void (*)(FileStep);
void setFileStepHook(FileStepHook hook);
void fileStepReached(FileStep step);

// The temporary name under which `fileName` is built in the working directory:
// ".<fileName>.<pid>.<kind>". `kind` is "new" or "backup".
QString temporaryPath(const QString& fileName, const QString& kind);

// Removes the temporary files of `fileName` (any case) in the working
// directory, with their journals, that a process which no longer runs left
// behind. Returns the names removed.
QStringList removeStaleTemporaries(const QString& fileName);

// The same in `folder` for temporaries ".<fileName>.<pid>.<kind>" of the
// kinds given, the name compared exactly.
QStringList removeStaleTemporariesIn(const QString& folder, const QString& fileName,
                                     const QStringList& kinds);

// Creates `path` exclusively with mode 0600, whatever the umask; 0 or the errno.
int createPrivateFile(const QString& path);
// Flushes a file, or the folder that holds `path`, to the disk; 0 or the errno.
int syncFile(const QString& path);
int syncFolderOf(const QString& path);

// Gives the complete, synced file `temp` the name `target`, never over a file
// there: a hard link (then `temp` is removed), or where there are none a
// rename that never replaces. EOPNOTSUPP when the file system has neither.
// The folder is synced. Returns 0 or the errno; on failure `temp` stays.
int placeNewFile(const QString& temp, const QString& target);

// Gives `file` the second name `backup`, never over a file there: a hard link,
// or where there are none a complete, synced copy built under a temporary
// name and then placed. A copy is readable by its owner only; a second name
// keeps the file's mode, which it shares. The folder is synced. Returns 0 or
// the errno; on failure no backup is left.
int makeBackupName(const QString& file, const QString& backup);

// Moves `from` over `to` in one rename and syncs the folder; 0 or the errno.
int replaceFile(const QString& from, const QString& to);

// Deletes a file, then syncs its folder; 0 or the errno of the delete.
int removeFile(const QString& path);

// Deletes an old file whose data the current file holds, once the folder is
// synced (the journal's removal by the commit goes first); 0 or the errno.
int removeTakenOverFile(const QString& path);

// Whether two paths name the same file (one inode).
bool sameFile(const QString& a, const QString& b);
// Whether two files hold the same bytes; false when either cannot be read.
bool sameContent(const QString& a, const QString& b);

}  // namespace adr
