#include "app/open_database.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "screens/convert/adr_cnvt.h"
#include "store/convert_jet_db_file.h"
#include "store/convert_old_data.h"
#include "store/db_error.h"
#include "store/file_errors.h"
#include "store/file_names.h"
#include "store/file_steps.h"
#include "store/jet_reader.h"
#include "store/open_database.h"
#include "store/takeover_record.h"

namespace adr {

namespace {

void failAndEnd(const QString& text) {
    MSG(text);
    END_PROGRAM();
}

// What a failed take-over or conversion of `fileName` tells the user: `whole`
// when no table is to blame, `table` naming it otherwise ("%1" the file, "%2"
// the table, the reason last).
QString takeoverFailureText(const TakeoverError& e, const QString& fileName, const QString& whole,
                            const QString& table) {
    return e.table().isEmpty() ? whole.arg(fileName, e.reason())
                               : table.arg(fileName, e.table(), e.reason());
}

// The current file written by a Jet-based build is converted; the user is told
// the backup's name. A failure is shown and ends the program: false then.
bool convertJetFile(const QString& jetFile) {
    const QString name = QFileInfo(jetFile).fileName();
    QString backupPath;
    try {
        AdrCnvt window;  // closed however the conversion ends
        backupPath = convertJetDbFile(jetFile, &window);
    } catch (const JetConversionError& e) {
        const QString what = takeoverFailureText(
            e, name, QStringLiteral("%1を新しい形式に変換できませんでした（%2）"),
            QStringLiteral("%1の表「%2」を新しい形式に変換できませんでした（%3）"));
        failAndEnd(what + QStringLiteral("\r\n%1は元のまま残してあります｡").arg(name) +
                   QStringLiteral("処理を続行できないので終了します"));
        return false;
    }
    MSG(QStringLiteral("%1を新しい形式に変換しました\r\n変換前のファイルは%2として残してあります")
            .arg(name, QFileInfo(backupPath).fileName()));
    return true;
}

// An old file whose data the current file already holds is deleted now; where
// that is refused the user is told, once per start, that it may go.
void removeTakenOverFiles(const QStringList& names) {
    QStringList kept;
    QString reason;
    for (const QString& name : names) {
        if (const int err = removeTakenOverFile(QDir::current().filePath(name))) {
            kept << name;
            if (reason.isEmpty()) reason = fileErrorReason(err);
        }
    }
    if (kept.isEmpty()) return;
    const QString files = kept.join(QStringLiteral("、"));
    MSG(QStringLiteral("%1のデータはすでに引き継いであるため、引き継ぎません\r\n"
                       "%1は削除してかまいません（このプログラムでは削除できませんでした：%2）")
            .arg(files, reason));
}

// The previous version's file, when one is there and opens as a database, is
// taken over and then deleted. Anything else is left alone without a word.
void takeOverOldFile() {
    QStringList readable = readableOldFiles();
    QStringList takenOver;
    for (const QString& name : readable)
        if (wasTakenOver(QDir::current().filePath(name))) takenOver << name;
    for (const QString& name : takenOver) readable.removeAll(name);
    removeTakenOverFiles(takenOver);
    if (readable.isEmpty()) return;
    if (readable.size() > 1) {
        // Taking over one would leave the other to replace everything on the next start.
        MSG(QStringLiteral("%1が複数あるため引き継ぎません（%2）\r\n"
                           "引き継ぐファイルを1つだけ残してください")
                .arg(OLD_DB_FILE, readable.join(QStringLiteral("、"))));
        return;
    }
    const QString oldFile = QDir::current().filePath(readable.front());
    if (!CONVERT_OLD_DATA(oldFile)) return;
    if (const int err = removeTakenOverFile(oldFile)) {
        // The current file records the take-over: the next start leaves it alone.
        const QString name = QFileInfo(oldFile).fileName();
        MSG(QStringLiteral("%1を引き継ぎましたが、削除できませんでした（%2）\r\n"
                           "次の起動からは引き継がないので、%1は削除してかまいません")
                .arg(name, fileErrorReason(err)));
    }
}

}  // namespace

bool CONVERT_OLD_DATA(const QString& oldFile) {
    const QString oldName = QFileInfo(oldFile).fileName();
    try {
        AdrCnvt window;  // closed however the take-over ends
        takeOverOldData(oldFile, &window);
    } catch (const TakeoverError& e) {
        const QString what = takeoverFailureText(
            e, oldName, QStringLiteral("%1のデータを引き継げませんでした（%2）"),
            QStringLiteral("%1の表「%2」を引き継げませんでした（%3）"));
        MSG(what + QStringLiteral("\r\n%1はそのまま残し、今までのデータで続けます").arg(oldName));
        return false;
    }
    return true;
}

void OPEN_DATABASE() {
    // What a stopped start was building is of no use to anyone.
    removeStaleTemporaries(DB_FILE);
    const auto existing = findInWorkingDir(DB_FILE);
    if (existing && looksLikeJetFile(*existing)) {
        if (!convertJetFile(*existing)) return;
    } else if (existing) {
        try {
            checkDatabaseFile();
        } catch (const DbError& e) {
            // It exists: never offer to create it over the user's data.
            failAndEnd(QStringLiteral("%1を開けないため処理を続行できないので終了します（%2）")
                           .arg(DB_FILE, e.reason()));
            return;
        }
    } else {
        if (MSG(DB_FILE + QStringLiteral("が見つかりません､新規作成しますか?"),
                MsgButtons::OkCancel) != MsgAnswer::Ok) {
            failAndEnd(DB_FILE + QStringLiteral("がないために処理が続行できないので終了します"));
            return;
        }
        QString reason;
        try {
            createDatabaseFile(DB_FILE);
        } catch (const DbError& e) {
            reason = e.reason();
        } catch (const FileError& e) {
            reason = e.reason();
        }
        if (!reason.isEmpty()) {
            failAndEnd(QStringLiteral("%1を作成できないため処理を続行できないので終了します（%2）")
                           .arg(DB_FILE, reason));
            return;
        }
    }
    takeOverOldFile();
}

}  // namespace adr
