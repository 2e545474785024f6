#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "sync/dav_client.h"

namespace adr {

// What the server lists of the address book's cards.
struct BookListing {
    bool delta = false;                // only what changed since the token
    QHash<QString, QString> etags;     // href -> ETag: every card, or the changed ones
    QHash<QString, QByteArray> cards;  // href -> the card itself, where the listing carried it
    std::vector<QString> removed;      // delta only: cards gone since the token
    QString token;                     // to give next time; empty where the server has none
    QString ctag;
    bool unchanged = false;  // the ctag said nothing changed: etags is empty
};

struct FetchedCard {
    QString href;
    QString etag;
    QByteArray data;
};

struct PutResult {
    int status = 0;  // 0: no answer
    QString etag;
    QString failure;
};

// One address book on a CardDAV server. Every call throws SyncError when the
// server cannot be reached or answers what a listing cannot be trusted from.
class CardDavBook {
  public:
    CardDavBook(DavClient& client, QUrl url);
    const QUrl& url() const { return url_; }

    // Everything that changed since `token` (or everything, without one), the
    // cards themselves included, in one request; where the server keeps no
    // tokens, the ctag and every card's ETag.
    BookListing list(const QString& token, const QString& ctag);
    // The cards at these hrefs, in batches; a card gone meanwhile is left out.
    std::vector<FetchedCard> fetch(const std::vector<QString>& hrefs);
    // PUT with If-Match `etag`, or If-None-Match: * where `etag` is empty.
    std::vector<PutResult> put(const std::vector<std::pair<QString, QByteArray>>& cards,
                               const std::vector<QString>& etags);
    // DELETE with If-Match; the statuses (0: no answer).
    std::vector<int> remove(const std::vector<QString>& hrefs, const std::vector<QString>& etags);

    static constexpr int FETCH_BATCH = 250;

  private:
    BookListing fullListing(const QString& ctag);
    QUrl cardUrl(const QString& href) const;

    DavClient& client_;
    QUrl url_;
};

struct AddressBookInfo {
    QUrl url;
    QString label;    // its display name, else the last segment of its path
    QString segment;  // the last segment of its path
};

// Every address book the discovery below reaches from `start` (the one the URL
// names, or those of the user's home); none is made. Throws SyncError.
std::vector<AddressBookInfo> findAddressBooks(DavClient& client, const QUrl& start);

// Finds the address book from the server root, a principal or the book itself:
// /.well-known/carddav, current-user-principal, addressbook-home-set. With
// several books `name` chooses (by display name or last path segment); with
// none, one named 個人情報 is made. Throws SyncError (listing the books where
// the choice is missing or wrong).
QUrl discoverBook(DavClient& client, const QUrl& start, const QString& name);

}  // namespace adr
