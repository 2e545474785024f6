/*
 * Syncs one account's address book with the data file, first finding the book's URL and storing it
 * when the account has none.
 */
#include "sync/account_sync.h"

#include <QUrl>

#include "sync/carddav_book.h"
#include "sync/dav_client.h"

namespace adr {

SyncSummary syncWithAccount(Connection& db, SyncAccount& account, const QString& password,
                            bool allowMassDelete) {
    DavClient client(account.user, password);
    if (account.book.isEmpty()) {
        account.book = discoverBook(client, QUrl(account.url), QString()).toString();
        // Committed before runSync starts, so the discovered URL stays recorded even when the sync
        // then throws.
        Transaction t(db);
        writeSyncAccount(db, account);
        t.commit();
    }
    CardDavBook book(client, QUrl(account.book));
    SyncOptions options;
    options.allowMassDelete = allowMassDelete;
    return runSync(db, book, options);
}

}  // namespace adr
