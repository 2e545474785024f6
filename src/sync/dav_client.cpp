/*
 * Carries DAV requests as HTTP/1.1 with Basic credentials over a pool of reusable connections, and
 * turns what comes of them into replies or Japanese sentences for the user. sendAll drives it:
 * refusal screens the URL, idleConnection picks a connection for its origin, wire builds the bytes
 * and reply translates the outcome. Outcome callbacks start the requests still waiting, so they
 * share the counters on sendAll's stack, and the local event loop keeps that stack alive until
 * every request is counted as done.
 */
#include "sync/dav_client.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QSslCertificate>
#include <algorithm>
#include <functional>

#include "sync/http_connection.h"

namespace adr {

namespace {

// port() is -1 where the URL names none: the text is then just h, but h:8443 where the URL names
// 8443.
QString serverName(const QUrl& url) {
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

// The names a certificate is good for.
QString certificateNames(const QSslCertificate& c) {
    // The common name is read only where the certificate has no alternative names. values() drops
    // the kind of each entry, so host names and addresses end up in one list.
    QStringList names = c.subjectAlternativeNames().values();
    if (names.isEmpty()) names = c.subjectInfo(QSslCertificate::CommonName);
    return names.isEmpty() ? QStringLiteral("なし") : names.join(QStringLiteral("、"));
}

QString timedOut(const QUrl& url) {
    return QStringLiteral("%1 が時間内に答えませんでした").arg(serverName(url));
}

QString day(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")); }

QString certificateProblem(const QSslError& e) {
    const QSslCertificate c = e.certificate();
    switch (e.error()) {
        case QSslError::HostNameMismatch:
            return QStringLiteral("証明書は別の名前のサーバーのものです（証明書の名前: %1）")
                .arg(certificateNames(c));
        case QSslError::CertificateExpired:
            return QStringLiteral("証明書の有効期限が切れています（%1まで）")
                .arg(day(c.expiryDate()));
        case QSslError::CertificateNotYetValid:
            return QStringLiteral("証明書はまだ有効になっていません（%1から）")
                .arg(day(c.effectiveDate()));
        case QSslError::CertificateRevoked: return QStringLiteral("証明書は取り消されています");
        // These all come down to a chain that does not lead to an authority this system accepts,
        // so they share one sentence. certificateRefusal then shows it once when several are
        // raised for the same certificate.
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::InvalidCaCertificate:
            return QStringLiteral(
                       "このコンピューターが信頼する認証局の証明書ではありません（発行者: %1）")
                .arg(c.isNull() ? QStringLiteral("不明") : c.issuerDisplayName());
        default: return QStringLiteral("証明書に問題があります（%1）").arg(e.errorString());
    }
}

// A connection that failed, told as the user can act on it; Qt's own English
// text goes in brackets only where no better words are known.
QString networkProblem(const QUrl& url, QAbstractSocket::SocketError error, const QString& why) {
    const QString server = serverName(url);
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return QStringLiteral(
                       "%1 は接続を受け付けません。サーバーが動いているか、ポート番号が"
                       "正しいかを確かめてください")
                .arg(server);
        case QAbstractSocket::HostNotFoundError:
            // The port plays no part in a name lookup, so the host alone is shown.
            return QStringLiteral("サーバー %1 が見つかりません。URL の名前を確かめてください")
                .arg(url.host());
        case QAbstractSocket::RemoteHostClosedError:
            return QStringLiteral("%1 が途中で接続を切りました").arg(server);
        case QAbstractSocket::SocketTimeoutError: return timedOut(url);
        case QAbstractSocket::NetworkError:
            return QStringLiteral("ネットワークにつながっていません");
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyAuthenticationRequiredError:
        case QAbstractSocket::ProxyProtocolError:
            // The server may be fine when the proxy fails, so Qt's text is kept to tell which
            // proxy step went wrong.
            return QStringLiteral("プロキシ経由で %1 に接続できません（%2）").arg(server, why);
        default: return why;
    }
}

// The request line and header fields: a value that came from a server (an
// ETag) cannot start a header field of its own.
QByteArray fieldValue(QByteArray value) {
    // Each such byte becomes a space, so the length stays: an ETag of a, CR, LF, b goes out as a,
    // two spaces, b on one line.
    for (char& c : value)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return value;
}

QByteArray hostField(const QUrl& url) {
    // The fully encoded host is plain ASCII, so toLatin1 loses nothing even for an international
    // name.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets. They are put back so that its colons cannot be
    // taken for the port: ::1 with port 8080 becomes [::1]:8080.
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() >= 0) host += ':' + QByteArray::number(url.port());
    return host;
}

// Lets wire leave out a default that the caller's own headers already give, so no field is sent
// twice with different values.
bool hasField(const DavRequest& r, QByteArrayView name) {
    for (const auto& h : r.headers)
        if (name.compare(h.first, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

DavClient::DavClient(QString user, QString password) {
    // Credentials go with every request: a 401 round trip first would double the
    // requests of a sync where nothing changed.
    authorization_ = "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64();
    password.fill(u'\0');
}

// Defined here because the header only declares HttpConnection, and the unique_ptr in the pool
// needs the complete type to delete it.
DavClient::~DavClient() = default;

// An empty result means the URL may be used. sendAll asks this before it takes a connection, so a
// refused URL causes no network traffic.
QString DavClient::refusal(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("URL が正しくありません: %1").arg(url.toString());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return {};
    if (scheme == QLatin1String("http")) {
        const QString host = url.host();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return {};
        const QHostAddress address(host);
        if (!address.isNull() && address.isLoopback()) return {};
        return QStringLiteral(
                   "http:// はこのコンピューター内のサーバーにだけ使えます。"
                   "https:// で指定してください: %1")
            .arg(url.toDisplayString(QUrl::RemoveUserInfo));
    }
    return QStringLiteral("URL は https:// で指定してください: %1")
        .arg(url.toDisplayString(QUrl::RemoveUserInfo));
}

QString DavClient::certificateRefusal(const QUrl& url, const QList<QSslError>& errors) {
    QStringList problems;
    // Different errors can give the same sentence, for instance a missing local issuer and an
    // unverifiable first certificate, so repeats are dropped.
    for (const QSslError& e : errors)
        if (const QString p = certificateProblem(e); !problems.contains(p)) problems.append(p);
    if (problems.isEmpty()) problems.append(QStringLiteral("暗号化した接続ができませんでした"));
    return QStringLiteral("%1 の証明書を受け入れられないため、何も送らずに接続をやめました。%2")
        .arg(serverName(url), problems.join(u'。'));
}

QByteArray DavClient::wire(const DavRequest& r) const {
    // What stays is the path and query, as a request to the server itself needs. A URL with no
    // path would leave an empty target, which the next step turns into "/".
    QByteArray target =
        r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');
    QByteArray out;
    out.reserve(512 + r.body.size());
    out += fieldValue(r.verb) + ' ' + target + " HTTP/1.1\r\nHost: " + hostField(r.url) + "\r\n";
    // The defaults from here on give way to a field of the same name in r.headers, which are
    // appended last.
    if (!hasField(r, "Authorization")) out += "Authorization: " + authorization_ + "\r\n";
    if (!hasField(r, "User-Agent")) out += "User-Agent: kojin\r\n";
    // A listing of many cards shrinks to a fifth or less.
    if (!hasField(r, "Accept-Encoding")) out += "Accept-Encoding: gzip\r\n";
    // An empty PUT still states a length of 0, so the server knows that no body follows. Other
    // verbs without a body leave the field out.
    if ((!r.body.isEmpty() || r.verb == "PUT") && !hasField(r, "Content-Length"))
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    for (const auto& h : r.headers)
        out += fieldValue(h.first) + ": " + fieldValue(h.second) + "\r\n";
    out += "\r\n";
    // The body goes out byte for byte, without fieldValue: its extent is set by Content-Length,
    // not by line ends.
    out += r.body;
    return out;
}

// Only an answered request gets a status; the other ends leave it 0 and fill failure instead. An
// HTTP error such as 404 is therefore an answer here, with failure empty.
DavReply DavClient::reply(const QUrl& url, HttpOutcome o) {
    DavReply out;
    switch (o.end) {
        case HttpOutcome::End::Answered: {
            out.status = o.answer.status();
            out.etag = QString::fromLatin1(o.answer.header("ETag"));
            const QByteArray location = o.answer.header("Location");
            // Location may be relative, so it is resolved against the request's URL. Without the
            // check for empty, a missing field would resolve to that URL and look like a redirect
            // to itself.
            if (!location.isEmpty()) out.location = url.resolved(QUrl::fromEncoded(location));
            out.body = o.answer.takeBody();
            break;
        }
        case HttpOutcome::End::Lost:
            out.failure = networkProblem(url, o.error, o.errorString);
            break;
        case HttpOutcome::End::Malformed:
            out.failure =
                QStringLiteral("%1 の答えを HTTP として読めませんでした").arg(serverName(url));
            break;
        case HttpOutcome::End::TimedOut: out.failure = timedOut(url); break;
        case HttpOutcome::End::TlsRefused:
            // Sets a TLS refusal apart from a lost connection, which also has status 0.
            out.refused = true;
            out.failure =
                !o.sslErrors.isEmpty()
                    ? certificateRefusal(url, o.sslErrors)
                    : QStringLiteral(
                          "%1 と暗号化した接続ができないため、何も送らずに接続をやめました"
                          "（%2）")
                          .arg(serverName(url), o.errorString);
            break;
    }
    return out;
}

// Gives a connection that is not busy, opening the way for reuse: first an open one, then the
// first closed one, and a new one only when neither exists. The pool thus grows with the number of
// requests under way per origin.
HttpConnection& DavClient::idleConnection(const QUrl& url) {
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // The default port is written out, so a URL without a port and one naming 443 share the same
    // https origin.
    const int port = url.port(tls ? 443 : 80);
    const QString origin =
        QStringLiteral("%1://%2:%3")
            .arg(tls ? QLatin1String("https") : QLatin1String("http"), url.host().toLower())
            .arg(port);
    // One still open from an earlier answer first: it saves a connect (and a handshake).
    HttpConnection* closed = nullptr;
    for (Pooled& p : pool_) {
        if (p.origin != origin || p.connection->busy()) continue;
        if (p.connection->open()) return *p.connection;
        if (!closed) closed = p.connection.get();
    }
    if (closed) return *closed;
    pool_.push_back(
        {origin, std::make_unique<HttpConnection>(tls, url.host(), static_cast<quint16>(port))});
    // The vector may move its entries as it grows, but the connection itself lives on the heap, so
    // references handed out earlier stay valid.
    return *pool_.back().connection;
}

DavReply DavClient::send(const DavRequest& request) { return sendAll({request}, 1).front(); }

std::vector<DavReply> DavClient::sendAll(const std::vector<DavRequest>& requests, int parallel) {
    std::vector<DavReply> replies(requests.size());
    // With a limit of 0 or less nothing would be launched, and the loop below would wait forever.
    parallel = std::max(parallel, 1);
    std::size_t next = 0, done = 0;
    int running = 0;
    // Set just before the loop starts. Outcomes delivered during the first launch are caught by
    // the check of done after it instead of by quit().
    bool waiting = false;
    QEventLoop loop;
    // A std::function, so that the outcome callback can call it again. With 8 requests and a limit
    // of 6, the first call starts 0 to 5, and the first outcome starts 6.
    std::function<void()> launch = [&] {
        while (running < parallel && next < requests.size()) {
            const std::size_t index = next++;
            const DavRequest& r = requests[index];
            if (const QString why = refusal(r.url); !why.isEmpty()) {
                // Counted as done without ever counting as running, so the loop goes straight on
                // to the next request and the slot stays free.
                replies[index].failure = why;
                replies[index].refused = true;
                ++done;
                continue;
            }
            ++running;
            // index is captured by value because it ends with this pass of the loop; the captures
            // by reference hold because sendAll does not return before done reaches the number of
            // requests.
            idleConnection(r.url).send(
                wire(r), r.verb == "HEAD", timeoutMs_, [&, index](HttpOutcome outcome) {
                    replies[index] = reply(requests[index].url, std::move(outcome));
                    --running;
                    ++done;
                    // Must come before the test of done: launch may finish the last requests
                    // itself by refusing them, and no later callback would then end the loop.
                    launch();
                    if (waiting && done == requests.size()) loop.quit();
                });
        }
    };
    launch();
    // With no requests, or all of them refused, nothing is left to call quit(), so the loop is not
    // entered.
    if (done < requests.size()) {
        waiting = true;
        loop.exec();
    }
    for (Pooled& p : pool_) p.connection->tidy();
    return replies;
}

// Expects href already decoded, as the multistatus parser gives it. Set as a decoded path, a "#",
// "?" or "%" in a card's name stays part of the path and is encoded again when sent; parsed as a
// URL, a#1.vcf would lose everything from the "#".
QUrl resolveHref(const QUrl& base, const QString& href) {
    QUrl relative;
    relative.setPath(href, QUrl::DecodedMode);
    return base.resolved(relative);
}

}  // namespace adr
