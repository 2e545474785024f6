/*
 * Asks about each contact file before importing it, then rebuilds the list once for all of them.
 * OFFER_IMPORT plans the import to get the counts, puts them in the text made by question, and
 * stores entries only after a choice to add or overwrite. OFFER_IMPORT_LATER reaches the same code
 * through the event loop, with offerWhenFree putting it off while a modal widget is open.
 */
#include "app/import_offer.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "app/background_sync.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/util_globals.h"
#include "exchange/exchange_error.h"
#include "exchange/import_file.h"
#include "store/connection.h"
#include "store/db_error.h"

namespace adr {

namespace {

// Limits the names listed in the box, not the counts: with 8 existing names, five are shown and
// then ….
constexpr int kShownNames = 5;

QString question(const QString& file, const ImportResult& plan) {
    QString text =
        QStringLiteral("%1を取り込みます\r\n\r\n追加する名前: %2件\r\n既にある名前: %3件")
            .arg(QFileInfo(file).fileName())
            .arg(plan.added)
            .arg(plan.existing);
    if (!plan.existingNames.empty()) {
        QStringList names;
        for (const NameAt& n : plan.existingNames) {
            if (names.size() == kShownNames) break;
            names << n.name;
        }
        if (plan.existing > names.size()) names << QStringLiteral("…");
        text += QStringLiteral("（%1）").arg(names.join(QStringLiteral("、")));
    }
    if (plan.repeated > 0)
        text += QStringLiteral("\r\nファイル内で重なる名前: %1件").arg(plan.repeated);
    if (plan.withoutName > 0)
        text += QStringLiteral("\r\n名前がないため飛ばす項目: %1件").arg(plan.withoutName);
    text += QStringLiteral(
        "\r\n\r\n既にある名前の項目は、追加のみでは元のまま残り、"
        "上書きでは取り込む内容に置き換わります");
    return text;
}

// The end of the program is tested on every retry, so a waiting offer stops by itself. The list is
// captured by value because the caller's may be gone when the timer fires.
void offerWhenFree(const QStringList& files) {
    if (PROGRAM_ENDED()) return;
    // A box of the program waits for its answer: ask after it.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(300, qApp, [files] { offerWhenFree(files); });
        return;
    }
    OFFER_IMPORT(files);
}

}  // namespace

void OFFER_IMPORT(const QStringList& files) {
    QString jumpTo;
    bool changed = false;
    for (const QString& file : files) {
        const auto format = formatFromPath(file);
        if (!format) {
            MSG(QStringLiteral("%1は取り込めません（取り込めるのは .vcf と .csv のファイルです）")
                    .arg(QFileInfo(file).fileName()));
            continue;
        }
        try {
            // Opened anew for each file inside the try, so a failure is reported for that file and
            // the loop goes on to the next.
            Connection db = Connection::open(DB_CONNECT);
            ImportOptions options;
            options.format = *format;
            const ImportResult plan = planImport(db, file, options);
            if (plan.added == 0 && plan.existing == 0) {
                MSG(QStringLiteral("%1には取り込める項目がありません")
                        .arg(QFileInfo(file).fileName()));
                continue;
            }
            const int choice = MSG_CHOICE(
                question(file, plan), {QStringLiteral("追加のみ"), QStringLiteral("追加と上書き"),
                                       QStringLiteral("キャンセル")});
            // Any answer but the two import buttons ends the loop, yet files imported before it
            // still get the refresh below.
            if (choice != 0 && choice != 1) break;
            options.mode = choice == 1 ? ImportMode::Overwrite : ImportMode::AddOnly;
            const ImportResult done = importPersons(db, file, options);
            if (done.added > 0 || done.overwritten > 0) changed = true;
            // The first name found is kept; a file that yields none leaves the place to a later
            // one.
            if (jumpTo.isEmpty()) jumpTo = done.firstAdded;
        } catch (const ExchangeError& e) {
            // The file's own name: the box has no room for the folders.
            const ExchangeError named(QFileInfo(file).fileName(), e.line(), e.reason());
            MSG(named.message() + QStringLiteral("\r\n何も取り込んでいません"));
        } catch (const DbError& e) {
            MSG(QStringLiteral("%1を取り込めませんでした（%2）\r\n何も取り込んでいません")
                    .arg(QFileInfo(file).fileName(), e.reason()));
        }
    }
    // With nothing stored, the list on screen is left as it stands.
    if (!changed) return;
    SYNC_AFTER_STORE();
    // Set before the list is rebuilt, which is to stand on this name. After overwriting alone
    // there may be no name, and no jump is requested.
    if (!jumpTo.isEmpty()) {
        JUMP_NAME = jumpTo;
        JUMP_PENDING = 1;
    }
    UNLOAD_ADR_LIST();
    SHOW_ADR_LIST();
}

void OFFER_IMPORT_LATER(const QStringList& files) {
    QTimer::singleShot(0, qApp, [files] { offerWhenFree(files); });
}

}  // namespace adr
