/*
 * Runs the CardDAV sync on a worker thread, one run at a time, on a timer and on request.
 * SYNC_SOON hands the worker copies of what it needs, syncOnce works on its own database
 * connection, and the Outcome is queued back to finished() on the application's thread. There the
 * password is asked for, a failure shown or the list rebuilt, and a further run started if one was
 * requested meanwhile. START_BACKGROUND_SYNC must come first: until then requests do nothing.
 */
#include "app/sync_background.h"

#include <QApplication>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QThread>
#include <QTimer>
#include <memory>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/util_globals.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_grid.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/list/person_list.h"
#include "store/sync/sync_tables.h"
#include "sync/carddav_book.h"
#include "sync/dav_client.h"
#include "sync/secret_store.h"
#include "sync/sync_engine.h"
#include "sync/sync_error.h"

namespace adr {

namespace {

struct Outcome {
    bool noAccount = false;
    bool needPassword = false;
    QString failure;
    bool changedHere = false;
};

// The worker never touches this: it gets the connect string and password by value, and a pointer
// to the store.
struct State {
    std::unique_ptr<QThread> thread;
    QTimer timer;
    bool started = false;
    bool running = false;
    // Requests during a run collapse into one: three of them still give a single further run.
    bool again = false;
    // A row of failing runs shows one message; a run that succeeds rearms it.
    bool failureShown = false;
    // Never reset, so the user is asked at most once per program run, even after cancelling.
    bool asked = false;
    std::optional<QString> password;  // for this session, where no store keeps it
    std::unique_ptr<SecretStore> desktop;
    // The store in use: either `desktop` or one handed in, which stays its owner's.
    SecretStore* store = nullptr;
    std::function<std::optional<QString>()> ask;
};

State& state() {
    static State s;
    return s;
}

std::optional<QString> askWithBox() {
    bool ok = false;
    const QString text = QInputDialog::getText(ADR_MAIN_FORM(), APP_TITLE(),
                                               QStringLiteral("同期するサーバーのパスワード:"),
                                               QLineEdit::Password, QString(), &ok);
    // OK on an empty box counts as a cancel.
    if (!ok || text.isEmpty()) return std::nullopt;
    return text;
}

SecretStore& secrets() {
    State& s = state();
    if (!s.store) {
        s.desktop = desktopSecretStore();
        s.store = s.desktop.get();
    }
    return *s.store;
}

// On the sync's own thread.
Outcome syncOnce(const QString& connect, std::optional<QString> password, SecretStore* store) {
    Outcome out;
    try {
        Connection db = Connection::open(connect);
        const std::optional<SyncAccount> account = readSyncAccount(db);
        if (!account) {
            out.noAccount = true;
            return out;
        }
        // A password typed in this session goes before the stored one.
        if (!password && store) password = store->read(secretKey(account->url, account->user));
        if (!password) {
            out.needPassword = true;
            return out;
        }
        DavClient client(account->user, *password);
        QUrl book(account->book);
        // The address found is committed before the sync starts, so later runs skip the discovery
        // even if this one fails.
        if (account->book.isEmpty()) {
            book = discoverBook(client, QUrl(account->url), QString());
            SyncAccount found = *account;
            found.book = book.toString();
            Transaction t(db);
            writeSyncAccount(db, found);
            t.commit();
        }
        CardDavBook cards(client, book);
        const SyncSummary s = runSync(db, cards, SyncOptions{});
        if (s.massDeleteStopped)
            out.failure = QStringLiteral(
                              "削除が多すぎるため同期を止めました（こちらで%1件、"
                              "サーバーで%2件）")
                              .arg(s.wouldDeleteHere)
                              .arg(s.wouldDeleteThere);
        // Conflicts count too: with one conflict and no other change the list is still rebuilt.
        out.changedHere = !(s.addedHere.isEmpty() && s.changedHere.isEmpty() &&
                            s.deletedHere.isEmpty() && s.conflicts.isEmpty());
    } catch (const SyncError& e) {
        out.failure = e.reason();
    } catch (const DbError& e) {
        out.failure = QStringLiteral("%1（%2）").arg(DB_FILE, e.reason());
    }
    return out;
}

// The list shows what the sync changed, standing on the row it stood on.
void rebuildList() {
    AdrList* list = ADR_LIST_FORM();
    AdrMain* frame = ADR_MAIN_FORM();
    // Under an open entry or colour screen the list is rebuilt when that closes.
    if (!list || !frame || frame->mdiArea()->subWindowList().size() != 1) return;
    QString name;
    try {
        const QModelIndex current = list->grid()->currentIndex();
        if (current.isValid()) name = list->personList().name(current.row());
    } catch (const DbError&) {
        name.clear();
    }
    // Set before the new list loads, which then stands on that name; with no name read it opens
    // without a jump.
    if (!name.isEmpty()) {
        JUMP_NAME = name;
        JUMP_PENDING = 1;
    }
    // Unloaded first, because SHOW_ADR_LIST only brings a list that is still loaded to the front.
    UNLOAD_ADR_LIST();
    SHOW_ADR_LIST();
}

void finished(const Outcome& out) {
    State& s = state();
    s.running = false;
    if (s.thread) {
        // Posting the outcome is the worker's last step, so this wait is short; a QThread must not
        // be destroyed while it runs.
        s.thread->wait();
        s.thread.reset();
    }
    if (PROGRAM_ENDED()) return;
    // Without an account the timer stops and requests are ignored until START_BACKGROUND_SYNC is
    // called again.
    if (out.noAccount) {
        s.timer.stop();
        s.started = false;
        return;
    }
    if (out.needPassword) {
        if (s.asked) return;
        s.asked = true;
        s.password = s.ask ? s.ask() : askWithBox();
        if (!s.password) return;
        try {
            // The account is read again here because the outcome does not carry the address and
            // user that form the key.
            Connection db = Connection::open(DB_CONNECT);
            if (const auto account = readSyncAccount(db))
                secrets().write(secretKey(account->url, account->user), *s.password);
        } catch (const DbError&) {
            // Kept for this session only.
        }
        // Runs again at once, now with the password held in the state.
        SYNC_SOON();
        return;
    }
    if (!out.failure.isEmpty()) {
        if (!s.failureShown)
            MSG(QStringLiteral("サーバーと同期できませんでした（%1）").arg(out.failure));
        s.failureShown = true;
    } else {
        s.failureShown = false;
        if (out.changedHere) rebuildList();
    }
    if (s.again) {
        s.again = false;
        SYNC_SOON();
    }
}

}  // namespace

void setSyncPasswordSources(SecretStore* store, std::function<std::optional<QString>()> ask) {
    // A null store makes secrets() fall back to the desktop's, and an empty `ask` to the input
    // box.
    state().store = store;
    state().ask = std::move(ask);
}

bool backgroundSyncRunning() { return state().running; }

void START_BACKGROUND_SYNC() {
    State& s = state();
    static bool connected = false;
    // The start can be repeated, for example after a run found no account; the signals must be
    // connected only once.
    if (!connected) {
        connected = true;
        s.timer.setInterval(SYNC_INTERVAL_MS);
        QObject::connect(&s.timer, &QTimer::timeout, [] { SYNC_SOON(); });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { STOP_BACKGROUND_SYNC(); });
    }
    // Whether there is an account is read on the sync's thread: the file may be locked.
    s.started = true;
    s.timer.start();
    SYNC_SOON();
}

void SYNC_SOON() {
    State& s = state();
    if (!s.started) return;
    if (s.running) {
        s.again = true;
        return;
    }
    s.running = true;
    const QString connect = DB_CONNECT;
    const std::optional<QString> password = s.password;
    // Resolved here, so that the store is created before the worker starts and not on its thread.
    SecretStore* store = &secrets();
    s.thread.reset(QThread::create([connect, password, store] {
        const Outcome out = syncOnce(connect, password, store);
        // Queued to qApp, so finished() runs in the application's event loop, where windows may be
        // used.
        QMetaObject::invokeMethod(
            qApp, [out] { finished(out); }, Qt::QueuedConnection);
    }));
    s.thread->start();
}

void STOP_BACKGROUND_SYNC() {
    State& s = state();
    s.timer.stop();
    s.started = false;
    // Blocks until the current run is over; with `started` cleared, its outcome can start no
    // other.
    if (s.thread) s.thread->wait();
}

}  // namespace adr
