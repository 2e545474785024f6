/*
 * Carries out one import or export for the command line and turns the outcome into printed text
 * and an exit status. runExchangeCommand fixes the file's path, enters the per-user folder if
 * asked, and calls run, which has prepareDataFile check or make the data file before connecting.
 * Reasons to stop travel up as exceptions: Refusal for those found here, ExchangeError and DbError
 * for those from the calls below. The data file is looked up in the working directory, so the
 * folder must be entered before run.
 */
#include "app/exchange_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "app/user_data_dir.h"
#include "base/globals.h"
#include "exchange/exchange_error.h"
#include "exchange/export_file.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/file_names.h"
#include "store/jet_reader.h"
#include "store/open_database.h"

namespace adr {

namespace {

// The reason the command cannot be done, for standard error.
struct Refusal {
    QString text;
};

// `list` may hold fewer entries than `count`; the rest become one closing line. With 20 entries
// and a count of 25 that line reads ほか5件.
QString names(const std::vector<NameAt>& list, qint64 count) {
    QString text;
    for (const NameAt& n : list)
        text += QStringLiteral("    %1（%2行目）\n").arg(n.name).arg(n.line);
    if (count > static_cast<qint64>(list.size()))
        text += QStringLiteral("    ほか%1件\n").arg(count - static_cast<qint64>(list.size()));
    return text;
}

// The data file of the working directory, ready for the command; made first
// when allowed. Sets `created` when it was made here.
void prepareDataFile(const CommandLine& line, bool& created) {
    const auto existing = findInWorkingDir(DB_FILE);
    const bool importing = line.action == CommandLine::Action::Import;
    // The take-over at the next start replaces every entry: what is imported
    // before it would be lost. One already taken over is left alone by every start.
    if (importing && !oldFilesToTakeOver().isEmpty())
        throw Refusal{QStringLiteral("%1の引き継ぎがまだです。一度プログラムを起動して引き継いで"
                                     "から取り込んでください")
                          .arg(OLD_DB_FILE)};
    // Comes after the take-over check, so an import refused there leaves no new data file behind.
    if (!existing) {
        if (!importing || !line.create)
            throw Refusal{
                QStringLiteral("%1が見つかりません（%2）").arg(DB_FILE, QDir::currentPath()) +
                (importing ? QStringLiteral("。新しく作って取り込むには --create を付けてください")
                           : QString())};
        try {
            createDatabaseFile(DB_FILE);
        } catch (const DbError& e) {
            throw Refusal{QStringLiteral("%1を作成できません（%2）").arg(DB_FILE, e.reason())};
        }
        // Set only once the file has been made: run deletes the data file on failure when this is
        // true, so it must stay false for one that was already there.
        created = true;
        return;
    }
    // Tested before the general check, so that a file in the former format gets the advice to
    // convert it instead of a plain failure to open.
    if (looksLikeJetFile(*existing))
        throw Refusal{QStringLiteral("%1は以前の形式のままです。一度プログラムを起動して"
                                     "新しい形式に変換してから実行してください")
                          .arg(DB_FILE)};
    try {
        checkDatabaseFile();
    } catch (const DbError& e) {
        throw Refusal{QStringLiteral("%1を開けません（%2）").arg(DB_FILE, e.reason())};
    }
}

// `file` is the absolute path used for reading and writing; the text returned names the file as
// the user typed it.
QString run(const CommandLine& line, const QString& file) {
    bool created = false;
    prepareDataFile(line, created);
    try {
        // Local to the try block, so the connection is destroyed before the handler below removes
        // the file.
        Connection db = Connection::open(DB_CONNECT);
        if (line.action == CommandLine::Action::Export) {
            const qint64 n = exportPersons(db, file, ExportOptions{line.format, line.replace});
            return QStringLiteral("%1件を%2に書き出しました\n").arg(n).arg(line.exchangeFile);
        }
        ImportOptions options;
        options.format = line.format;
        options.mode = line.overwrite ? ImportMode::Overwrite : ImportMode::AddOnly;
        options.csvEncoding = line.encoding;
        const ImportResult result = importPersons(db, file, options);
        return importSummary(line.exchangeFile, result, line.overwrite);
    } catch (...) {
        // Nothing was stored: a file made for it goes again.
        if (created) QFile::remove(QDir::current().filePath(DB_FILE));
        // Rethrown with its type unchanged, since runExchangeCommand words its message by type.
        throw;
    }
}

}  // namespace

QString importSummary(const QString& file, const ImportResult& r, bool overwrite) {
    QString text = QStringLiteral("%1を取り込みました\n  追加: %2件\n").arg(file).arg(r.added);
    if (r.existing > 0) {
        text +=
            overwrite
                ? QStringLiteral("  既にある名前（上書きしました）: %1件\n").arg(r.existing)
                : QStringLiteral("  既にある名前（そのまま残しました）: %1件\n").arg(r.existing);
        text += names(r.existingNames, r.existing);
    }
    if (r.repeated > 0) {
        text +=
            overwrite
                ? QStringLiteral("  ファイル内で重なる名前（最後の項目を取り込みました）: %1件\n")
                : QStringLiteral("  ファイル内で重なる名前（最初の項目を取り込みました）: %1件\n");
        text = text.arg(r.repeated);
        text += names(r.repeatedNames, r.repeated);
    }
    if (r.withoutName > 0) {
        QStringList lines;
        for (qint64 l : r.withoutNameLines) lines << QString::number(l);
        if (r.withoutName > static_cast<qint64>(lines.size())) lines << QStringLiteral("…");
        text += QStringLiteral("  名前がないため飛ばした項目: %1件（%2行目）\n")
                    .arg(r.withoutName)
                    .arg(lines.join(QStringLiteral("、")));
    }
    return text;
}

int runExchangeCommand(const CommandLine& line) {
    initGlobals();
    // The file is named from where the user is, before the per-user folder is entered.
    const QString file = QFileInfo(line.exchangeFile).absoluteFilePath();
    try {
        // Refused before any folder is entered or data file looked for. The replace choice is also
        // handed on to the export itself.
        if (line.action == CommandLine::Action::Export && !line.replace && QFileInfo::exists(file))
            throw Refusal{
                QStringLiteral("%1は既にあります（置き換えるには --replace を付けてください）")
                    .arg(line.exchangeFile)};
        if (line.userData) {
            const QString dir = userDataDir();
            // Without the folder there can be no data file in it, so only an import that may
            // create one goes on.
            if (!QFileInfo(dir).isDir() &&
                !(line.action == CommandLine::Action::Import && line.create))
                throw Refusal{QStringLiteral("%1が見つかりません（%2）").arg(DB_FILE, dir)};
            if (const auto failure = enterDataDir(dir)) throw Refusal{*failure};
        }
        const QString summary = run(line, file);
        std::fputs(summary.toUtf8().constData(), stdout);
        return 0;
    } catch (const Refusal& r) {
        std::fprintf(stderr, "kojin: %s\n", r.text.toUtf8().constData());
    } catch (const ExchangeError& e) {
        // Named as the user wrote it.
        const ExchangeError named(line.exchangeFile, e.line(), e.reason());
        std::fprintf(stderr, "kojin: %s\n", named.message().toUtf8().constData());
    } catch (const DbError& e) {
        std::fprintf(stderr, "kojin: %s（%s）\n", DB_FILE.toUtf8().constData(),
                     e.reason().toUtf8().constData());
    }
    // Reached from the three handlers above; success has already returned 0.
    return 1;
}

}  // namespace adr
