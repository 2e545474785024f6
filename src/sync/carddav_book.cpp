/*
 * Talks CardDAV to one address book and finds that book on a server. discoverBook yields the URL a
 * CardDavBook is built on. From there list reports which cards exist or have gone, fetch reads
 * cards by href, and put and remove change them. Listing and fetching throw SyncError on any
 * doubtful reply, since a card wrongly taken as absent could be deleted elsewhere; put and remove
 * instead hand back the status of each request for the caller to judge.
 */
#include "sync/carddav_book.h"

#include <QUuid>

#include "sync/dav_multistatus.h"
#include "sync/sync_error.h"

namespace adr {

namespace {

const QByteArray kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// The text shown to the user. A refused request is tested first because its failure text already
// says why; status 0 means no HTTP reply came, so only the failure text can explain it.
QString statusReason(const DavReply& r) {
    if (r.refused) return r.failure;
    if (r.status == 0) return QStringLiteral("サーバーから応答がありません（%1）").arg(r.failure);
    if (r.status == 401) return QStringLiteral("ユーザー名かパスワードが違います");
    if (r.status == 403) return QStringLiteral("サーバーが操作を許可しませんでした（403）");
    if (r.status == 404) return QStringLiteral("サーバーにアドレス帳がありません（404）");
    return QStringLiteral("サーバーがエラーを返しました（%1）").arg(r.status);
}

[[noreturn]] void failWith(const DavReply& r) { throw SyncError(statusReason(r)); }

// `props` is raw XML placed inside d:prop, so it may use only the prefixes d, c and cs declared
// here. Depth 0 asks about the URL itself, depth 1 also about its direct members.
DavRequest propfind(const QUrl& url, int depth, const QByteArray& props) {
    DavRequest r;
    r.verb = "PROPFIND";
    r.url = url;
    r.body = kXmlHead +
             "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\" "
             "xmlns:cs=\"http://calendarserver.org/ns/\"><d:prop>" +
             props + "</d:prop></d:propfind>";
    r.headers = {{"Depth", QByteArray::number(depth)},
                 {"Content-Type", "application/xml; charset=utf-8"}};
    return r;
}

// A REPORT over the book's cards (sync-collection, addressbook-multiget).
DavRequest report(const QUrl& url, QByteArray body) {
    DavRequest r;
    r.verb = "REPORT";
    r.url = url;
    r.body = kXmlHead + body;
    r.headers = {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}};
    return r;
}

// A 207 whose every part came: else the listing cannot say what is gone.
DavMultiStatus multiStatus(const DavReply& r) {
    // Only 207 carries a multistatus body, so another success such as 200 also ends in an
    // exception here.
    if (r.status == 0 || r.status != 207) failWith(r);
    DavMultiStatus ms = parseMultiStatus(r.body);
    if (!ms.complete)
        throw SyncError(
            QStringLiteral("サーバーの一覧が途中で切れています。何も消さずに止めました"));
    return ms;
}

QString pathOf(const QUrl& url) { return url.path(QUrl::FullyDecoded); }

// A collection appears in its own listing, with or without the final slash: "/books/a/" and
// "/books/a" must count as the same path, or the book would be taken for a card.
bool samePath(const QString& a, const QString& b) {
    const auto bare = [](QString s) {
        while (s.endsWith(u'/')) s.chop(1);
        return s;
    };
    return bare(a) == bare(b);
}

// Takes a decoded path and percent-encodes it for a request body: "/a b.vcf" becomes "/a%20b.vcf".
QByteArray encodedPath(const QString& href) {
    QUrl u;
    u.setPath(href, QUrl::DecodedMode);
    return u.path(QUrl::FullyEncoded).toUtf8();
}

// Follows redirects itself, so that every hop passes the same check.
DavReply sendFollowing(DavClient& client, DavRequest request) {
    // At most five requests go out, so a redirect loop ends in the error below; a fifth redirect
    // is not followed.
    for (int hop = 0; hop < 5; ++hop) {
        DavReply r = client.send(request);
        if ((r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 ||
             r.status == 308) &&
            r.location.isValid()) {
            request.url = r.location;
            continue;
        }
        if (r.status == 0 && !r.failure.isEmpty()) throw SyncError(r.failure);
        // From here on `location` means the URL that finally answered. Callers resolve the hrefs
        // of the reply against it, which would go wrong with the URL first asked.
        r.location = request.url;
        return r;
    }
    throw SyncError(QStringLiteral("サーバーの転送が多すぎます"));
}

}  // namespace

CardDavBook::CardDavBook(DavClient& client, QUrl url) : client_(client), url_(std::move(url)) {
    // Without the final slash, standard URL resolution replaces the last segment: "x.vcf" against
    // "/books/a" gives "/books/x.vcf", not "/books/a/x.vcf".
    if (!url_.path().endsWith(u'/')) url_.setPath(url_.path() + u'/');
}

QUrl CardDavBook::cardUrl(const QString& href) const { return resolveHref(url_, href); }

// Asks for the changes since `token`, or for all cards when it is empty. Servers that answer this
// report with something other than 207 are read through fullListing instead, except where the
// status shows a fault that a second request would not cure.
BookListing CardDavBook::list(const QString& token, const QString& ctag) {
    DavRequest r =
        report(url_,
               "<d:sync-collection xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
               "<d:sync-token>" +
                   token.toHtmlEscaped().toUtf8() +
                   "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/>"
                   "<c:address-data/></d:prop></d:sync-collection>");
    const DavReply reply = client_.send(r);
    if (reply.status == 0) failWith(reply);
    // No sync-collection here, or a token the server no longer knows: list it all.
    if (reply.status != 207) {
        // A wrong password and server errors stop the sync. 501 is let through because it says the
        // method is not implemented, which the full listing can work around.
        if (reply.status == 401) failWith(reply);
        if (reply.status >= 500 && reply.status != 501) failWith(reply);
        // The ctag is passed on only when there was no token. After a rejected token the listing
        // must be complete, so it may not be cut short as unchanged.
        return fullListing(token.isEmpty() ? ctag : QString());
    }
    const DavMultiStatus ms = multiStatus(reply);
    BookListing out;
    // With a token the reply holds changes only, so a card missing from it is still there; without
    // one it is the whole book.
    out.delta = !token.isEmpty();
    out.token = ms.syncToken;
    for (const DavResource& res : ms.resources) {
        if (samePath(res.href, pathOf(url_))) continue;
        // In a delta a 404 entry is how the server reports a deleted card. In a first listing
        // there is nothing to remove, so it is skipped.
        if (res.status == 404) {
            if (!out.delta) continue;
            out.removed.push_back(res.href);
            continue;
        }
        // A server may leave the card out (404 for address-data): it is fetched on its own.
        QHash<QString, int> failed = res.failed;
        // Any other failed property, a 5xx entry or a missing etag stops the whole listing:
        // skipping the entry would make an existing card look absent.
        failed.remove(QStringLiteral("address-data"));
        if (res.status / 100 == 5 || !failed.isEmpty() || !res.props.contains("getetag"))
            throw SyncError(
                QStringLiteral("サーバーの一覧に読めない項目があります。何も消さずに止めました"));
        out.etags.insert(res.href, res.props.value("getetag"));
        if (res.props.contains(QStringLiteral("address-data")))
            out.cards.insert(res.href, res.addressData);
    }
    // The next delta starts from this token, so a reply without one is treated as cut off.
    if (out.token.isEmpty())
        throw SyncError(
            QStringLiteral("サーバーの一覧が途中で切れています。何も消さずに止めました"));
    return out;
}

// Lists the book with plain PROPFINDs: first the book's own ctag, then, if that differs from the
// given one, the etag of each member.
BookListing CardDavBook::fullListing(const QString& ctag) {
    BookListing out;
    const DavMultiStatus top =
        multiStatus(client_.send(propfind(url_, 0, "<cs:getctag/><d:sync-token/>")));
    // Read before the members are listed. A change made between the two requests then leaves an
    // older ctag here, and the next comparison sees a difference instead of missing it.
    for (const DavResource& res : top.resources)
        if (samePath(res.href, pathOf(url_))) out.ctag = res.props.value("getctag");
    if (!ctag.isEmpty() && out.ctag == ctag) {
        out.unchanged = true;
        return out;
    }
    const DavMultiStatus ms =
        multiStatus(client_.send(propfind(url_, 1, "<d:resourcetype/><d:getetag/>")));
    for (const DavResource& res : ms.resources) {
        if (samePath(res.href, pathOf(url_)) || res.isCollection) continue;
        if (res.status / 100 == 5 || res.failed.contains("getetag") ||
            !res.props.contains("getetag"))
            throw SyncError(
                QStringLiteral("サーバーの一覧に読めない項目があります。何も消さずに止めました"));
        out.etags.insert(res.href, res.props.value("getetag"));
    }
    return out;
}

// Reads the cards in groups of FETCH_BATCH hrefs. The result can be shorter than `hrefs`, so match
// the cards by href and not by position.
std::vector<FetchedCard> CardDavBook::fetch(const std::vector<QString>& hrefs) {
    std::vector<DavRequest> batches;
    for (std::size_t at = 0; at < hrefs.size(); at += FETCH_BATCH) {
        DavRequest r = report(url_,
                              "<c:addressbook-multiget xmlns:d=\"DAV:\" "
                              "xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop><d:getetag/>"
                              "<c:address-data/></d:prop>");
        // The bound makes the last batch shorter where needed: FETCH_BATCH + 1 hrefs give a full
        // batch and one of a single card.
        for (std::size_t i = at; i < std::min(hrefs.size(), at + FETCH_BATCH); ++i)
            r.body += "<d:href>" +
                      QString::fromUtf8(encodedPath(hrefs[i])).toHtmlEscaped().toUtf8() +
                      "</d:href>";
        r.body += "</c:addressbook-multiget>";
        batches.push_back(std::move(r));
    }
    std::vector<FetchedCard> cards;
    for (const DavReply& reply : client_.sendAll(batches, 2)) {
        const DavMultiStatus ms = multiStatus(reply);
        for (const DavResource& res : ms.resources) {
            // The card was deleted after it was listed; that is no error, and it is left out of
            // the result.
            if (res.status == 404 || res.failed.value("address-data") == 404) continue;
            if (!res.props.contains("address-data") || !res.props.contains("getetag"))
                throw SyncError(QStringLiteral("サーバーからカードを読めませんでした"));
            cards.push_back({res.href, res.props.value("getetag"), res.addressData});
        }
    }
    return cards;
}

// `etags` runs parallel to `cards` and must be at least as long. An empty etag marks a card that
// is new to the server.
std::vector<PutResult> CardDavBook::put(const std::vector<std::pair<QString, QByteArray>>& cards,
                                        const std::vector<QString>& etags) {
    std::vector<DavRequest> requests;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        DavRequest r;
        r.verb = "PUT";
        r.url = cardUrl(cards[i].first);
        r.body = cards[i].second;
        r.headers = {{"Content-Type", "text/vcard; charset=utf-8"}};
        // If-None-Match with * creates the card only where none exists, and If-Match replaces only
        // the version last seen. Otherwise the server answers 412, so another client's change is
        // not overwritten.
        if (etags[i].isEmpty())
            r.headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
        else
            r.headers.append(qMakePair(QByteArray("If-Match"), etags[i].toLatin1()));
        requests.push_back(std::move(r));
    }
    std::vector<PutResult> out;
    for (const DavReply& reply : client_.sendAll(requests))
        out.push_back({reply.status, reply.etag, reply.failure});
    return out;
}

std::vector<int> CardDavBook::remove(const std::vector<QString>& hrefs,
                                     const std::vector<QString>& etags) {
    std::vector<DavRequest> requests;
    for (std::size_t i = 0; i < hrefs.size(); ++i) {
        DavRequest r;
        r.verb = "DELETE";
        r.url = cardUrl(hrefs[i]);
        // With an etag, only the version last seen is deleted; an empty one sends the DELETE
        // without a condition.
        if (!etags[i].isEmpty()) r.headers = {{"If-Match", etags[i].toLatin1()}};
        requests.push_back(std::move(r));
    }
    std::vector<int> out;
    for (const DavReply& reply : client_.sendAll(requests)) out.push_back(reply.status);
    return out;
}

namespace {

// What the discovery finds from `start`: the book the URL names itself, or the
// books of the user's home (with the home, where one is made).
struct Discovery {
    // When set, `home` and `books` stay empty, so callers check it first.
    std::optional<AddressBookInfo> direct;
    QUrl home;
    std::vector<AddressBookInfo> books;
};

// The segment is the last part of the path, "work" for "/home/books/work/", and serves as the
// label when the server gives no display name.
AddressBookInfo bookInfo(const QUrl& base, const DavResource& res) {
    QString segment = res.href;
    while (segment.endsWith(u'/')) segment.chop(1);
    segment = segment.section(u'/', -1);
    const QString label = res.props.value("displayname").trimmed();
    return {resolveHref(base, res.href), label.isEmpty() ? segment : label, segment};
}

Discovery discover(DavClient& client, const QUrl& start, const QString& name) {
    if (const QString why = DavClient::refusal(start); !why.isEmpty()) throw SyncError(why);
    const QByteArray props =
        "<d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/>";
    // Returns the URL that answered, after redirects, with its reply, or with nothing when the
    // status is not 207, so that the caller can try elsewhere. A 401 throws at once; otherwise a
    // wrong password would be reported as a missing server.
    const auto look = [&](const QUrl& url, int depth) {
        DavReply r = sendFollowing(client, propfind(url, depth, props));
        const QUrl at = r.location;
        if (r.status == 401) failWith(r);
        if (r.status != 207) return std::pair<QUrl, std::optional<DavMultiStatus>>{at, {}};
        return std::pair<QUrl, std::optional<DavMultiStatus>>{at, multiStatus(r)};
    };
    auto [at, first] = look(start, 0);
    if (!first) {
        // The start URL gave no DAV answer, so the standard discovery path on the same host is
        // tried.
        QUrl wellKnown = start;
        wellKnown.setPath(QStringLiteral("/.well-known/carddav"));
        std::tie(at, first) = look(wellKnown, 0);
    }
    if (!first)
        throw SyncError(QStringLiteral("CardDAV サーバーが見つかりません: %1")
                            .arg(start.toDisplayString(QUrl::RemoveUserInfo)));
    QUrl home;
    for (const DavResource& res : first->resources) {
        // Only without a name: a named book has to be looked up among all books of the home.
        if (res.isAddressBook && name.isEmpty()) return {bookInfo(at, res), {}, {}};
        if (!res.hrefs.isEmpty() && res.props.contains("addressbook-home-set"))
            home = resolveHref(at, res.hrefs.front());
        // The home may be named only on the user's principal, which takes one more request. A home
        // already found makes that unnecessary.
        if (home.isEmpty() && !res.hrefs.isEmpty() &&
            res.props.contains("current-user-principal")) {
            auto [pAt, principal] = look(resolveHref(at, res.hrefs.front()), 0);
            if (principal)
                for (const DavResource& p : principal->resources)
                    if (p.props.contains("addressbook-home-set") && !p.hrefs.isEmpty())
                        home = resolveHref(pAt, p.hrefs.front());
        }
    }
    if (home.isEmpty()) {
        // The URL may already be the home or a book inside it.
        for (const DavResource& res : first->resources)
            if (res.isAddressBook) return {bookInfo(at, res), {}, {}};
        home = at;
    }
    // The listing may be redirected too, so the book URLs and the returned home build on `homeAt`,
    // not `home`.
    auto [homeAt, listing] = look(home, 1);
    if (!listing) throw SyncError(QStringLiteral("アドレス帳の一覧を読めません"));
    std::vector<AddressBookInfo> books;
    for (const DavResource& res : listing->resources)
        if (res.isAddressBook) books.push_back(bookInfo(homeAt, res));
    return {std::nullopt, homeAt, books};
}

}  // namespace

// Finds books without creating one: the list may be empty, and a start URL that is itself a book
// gives a list of one.
std::vector<AddressBookInfo> findAddressBooks(DavClient& client, const QUrl& start) {
    Discovery d = discover(client, start, QString());
    if (d.direct) return {*d.direct};
    return d.books;
}

// Settles on a single book or throws. A new book is made only when the home holds none at all, so
// a mistyped name beside existing books is an error and creates nothing.
QUrl discoverBook(DavClient& client, const QUrl& start, const QString& name) {
    Discovery d = discover(client, start, name);
    if (d.direct) return d.direct->url;
    const std::vector<AddressBookInfo>& books = d.books;
    const QUrl& homeAt = d.home;
    if (!name.isEmpty()) {
        // Either the display name or the last path segment selects a book; the comparison is exact
        // and the first match wins.
        for (const AddressBookInfo& b : books)
            if (b.label == name || b.segment == name) return b.url;
    }
    if (books.size() == 1 && name.isEmpty()) return books.front().url;
    if (!books.empty()) {
        QStringList labels;
        for (const AddressBookInfo& b : books) labels << b.label;
        const QString list = labels.join(QStringLiteral("、"));
        if (name.isEmpty())
            throw SyncError(
                QStringLiteral("アドレス帳が複数あります。--sync-book で選んでください: %1")
                    .arg(list));
        throw SyncError(
            QStringLiteral("アドレス帳「%1」がありません。あるのは: %2").arg(name, list));
    }
    // None yet: make one.
    const QString label = name.isEmpty() ? QStringLiteral("個人情報") : name;
    QUrl made = homeAt;
    if (!made.path().endsWith(u'/')) made.setPath(made.path() + u'/');
    // A random UUID as the path segment avoids clashes with existing collections; the readable
    // label goes into displayname.
    made.setPath(made.path() + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/');
    DavRequest mk;
    mk.verb = "MKCOL";
    mk.url = made;
    mk.headers = {{"Content-Type", "application/xml; charset=utf-8"}};
    mk.body = kXmlHead +
              "<d:mkcol xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop>"
              "<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype><d:displayname>" +
              label.toHtmlEscaped().toUtf8() + "</d:displayname></d:prop></d:set></d:mkcol>";
    const DavReply r = client.send(mk);
    // 201 is the reply for a created collection; anything else throws, so a URL is not returned
    // for a book that may not exist.
    if (r.status != 201) failWith(r);
    return made;
}

}  // namespace adr
