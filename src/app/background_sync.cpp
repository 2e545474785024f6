#include "app/background_sync.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include "app/main_window.h"
#include "app/password_prompt.h"
#include "app/screens.h"
#include "app/sync_passwords.h"
#include "app/sync_runner.h"
#include "app/sync_scheduler.h"
#include "base/globals.h"
#include "base/program_end.h"
#include "base/trim.h"
#include "base/util_globals.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_grid.h"
#include "store/list/person_list.h"
#include "sync/secret_store.h"
#include "ui/text_boxes.h"

namespace adr {

namespace {

struct Running {
    BackgroundSyncParts parts;
    std::unique_ptr<SyncPasswords> passwords;
    std::unique_ptr<SyncScheduler> scheduler;
};

std::unique_ptr<Running> running;
// The list a sync changed while it was not in front.
QPointer<AdrList> staleList;

constexpr int kBoxRetryMs = 300;

bool listInFront(AdrList* list) {
    AdrMain* frame = ADR_MAIN_FORM();
    if (!frame || !list) return false;
    const QList<QMdiSubWindow*> order = frame->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->widget()) return (*it)->widget() == list;
    return false;
}

void rebuild(AdrList* list) {
    const int row = list->grid()->currentIndex().row();
    // The grid's text: the row may be gone from the file by now.
    const QString name =
        row >= 0 ? trimSpaces(list->grid()->model()->index(row, 0).data().toString()) : QString();
    const QString words = list->extractionBox()->text();
    // The user may be typing: the same control keeps the focus and the cursor.
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = focused && list->isAncestorOf(focused);
    const QString focusName = hadFocus ? focused->objectName() : QString();
    const auto* typing = qobject_cast<QLineEdit*>(focused);
    const int cursor = hadFocus && typing ? typing->cursorPosition() : -1;
    if (!name.isEmpty()) {
        JUMP_NAME = name;
        JUMP_PENDING = 1;
    }
    UNLOAD_ADR_LIST();
    SHOW_ADR_LIST();
    if (PROGRAM_ENDED()) return;
    AdrList* fresh = ADR_LIST_FORM();
    if (!fresh) return;
    if (!words.isEmpty()) {
        // The words in force, not a new extraction of what is typed.
        fresh->extractionBox()->setText(words);
        fresh->ADR_DISP();
        if (!name.isEmpty()) fresh->nameSearch();
    }
    if (!hadFocus || focusName.isEmpty()) return;
    auto* again = fresh->findChild<QWidget*>(focusName);
    if (!again) return;
    again->setFocus(Qt::OtherFocusReason);
    // The name-search box holds the name the list stands on; the others go on as they were.
    if (auto* box = qobject_cast<QLineEdit*>(again);
        box && cursor >= 0 && box != fresh->nameSearchBox())
        box->setCursorPosition(cursor);
}

void rebuildWhenInFront() {
    AdrList* list = staleList;
    if (!list || list != ADR_LIST_FORM()) return;
    if (!listInFront(list)) {
        // Once the screen over it has closed.
        if (AdrMain* frame = ADR_MAIN_FORM())
            QObject::connect(
                frame->mdiArea(), &QMdiArea::subWindowActivated, qApp,
                [] { QTimer::singleShot(0, qApp, &rebuildWhenInFront); }, Qt::SingleShotConnection);
        return;
    }
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kBoxRetryMs, qApp, &rebuildWhenInFront);
        return;
    }
    staleList = nullptr;
    rebuild(list);
}

}  // namespace

void START_BACKGROUND_SYNC() {
    BackgroundSyncParts parts;
    parts.runner = dataFileSyncRunner();
    parts.secrets = desktopSecretStore();
    parts.prompt = passwordBox();
    parts.ticker = timerTicker();
    START_BACKGROUND_SYNC(std::move(parts));
}

void START_BACKGROUND_SYNC(BackgroundSyncParts parts) {
    STOP_BACKGROUND_SYNC();
    running = std::make_unique<Running>();
    running->parts = std::move(parts);
    running->passwords =
        std::make_unique<SyncPasswords>(*running->parts.secrets, *running->parts.prompt);
    running->scheduler = std::make_unique<SyncScheduler>(running->parts.runner, *running->passwords,
                                                         *running->parts.ticker);
    QObject::connect(running->scheduler.get(), &SyncScheduler::entriesChanged,
                     running->scheduler.get(), &REBUILD_LIST_AFTER_SYNC);
    // Once the event loop runs: the list is on view before a box may ask.
    QTimer::singleShot(0, running->scheduler.get(), [] {
        if (running) running->scheduler->start();
    });
}

void STOP_BACKGROUND_SYNC() {
    if (!running) return;
    running.reset();
    staleList = nullptr;
}

SyncScheduler* BACKGROUND_SYNC() { return running ? running->scheduler.get() : nullptr; }

void SYNC_AFTER_STORE() {
    if (running) running->scheduler->entriesStored();
}

void REBUILD_LIST_AFTER_SYNC() {
    AdrList* list = ADR_LIST_FORM();
    if (!list) return;
    staleList = list;
    rebuildWhenInFront();
}

}  // namespace adr
