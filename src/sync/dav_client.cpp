#include "sync/dav_client.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <functional>

namespace adr {

namespace {

// Where a reply keeps why its server's certificate was refused, until it finishes.
constexpr char kCertificateRefusal[] = "kojinCertificateRefusal";

QString serverName(const QUrl& url) {
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

// The names a certificate is good for.
QString certificateNames(const QSslCertificate& c) {
    QStringList names = c.subjectAlternativeNames().values();
    if (names.isEmpty()) names = c.subjectInfo(QSslCertificate::CommonName);
    return names.isEmpty() ? QStringLiteral("なし") : names.join(QStringLiteral("、"));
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
QString networkProblem(const QNetworkReply* reply) {
    const QString server = serverName(reply->url());
    switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral(
                       "%1 は接続を受け付けません。サーバーが動いているか、ポート番号が"
                       "正しいかを確かめてください")
                .arg(server);
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("サーバー %1 が見つかりません。URL の名前を確かめてください")
                .arg(reply->url().host());
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("%1 が途中で接続を切りました").arg(server);
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:  // the transfer timeout ends here too
            return QStringLiteral("%1 が時間内に答えませんでした").arg(server);
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return QStringLiteral("ネットワークにつながっていません");
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return QStringLiteral("プロキシ経由で %1 に接続できません（%2）")
                .arg(server, reply->errorString());
        default: return reply->errorString();
    }
}

}  // namespace

DavClient::DavClient(QString user, QString password) {
    // Credentials go with every request: a 401 round trip first would double the
    // requests of a sync where nothing changed.
    authorization_ = "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64();
    password.fill(u'\0');
    net_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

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
    for (const QSslError& e : errors)
        if (const QString p = certificateProblem(e); !problems.contains(p)) problems.append(p);
    if (problems.isEmpty()) problems.append(QStringLiteral("暗号化した接続ができませんでした"));
    return QStringLiteral("%1 の証明書を受け入れられないため、何も送らずに接続をやめました。%2")
        .arg(serverName(url), problems.join(u'。'));
}

QNetworkReply* DavClient::start(const DavRequest& r) {
    QNetworkRequest q(r.url);
    q.setTransferTimeout(TRANSFER_TIMEOUT_MS);
    q.setRawHeader("Authorization", authorization_);
    q.setRawHeader("User-Agent", "kojin");
    if (!r.body.isEmpty() || r.verb == "PUT")
        q.setHeader(QNetworkRequest::ContentLengthHeader, r.body.size());
    for (const auto& h : r.headers) q.setRawHeader(h.first, h.second);
    QNetworkReply* reply = net_.sendCustomRequest(q, r.verb, r.body);
    // Not ignored: the handshake fails and nothing is sent. Only the reason is kept.
    QObject::connect(
        reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>& errors) {
            reply->setProperty(kCertificateRefusal, certificateRefusal(reply->url(), errors));
        });
    return reply;
}

DavReply DavClient::finish(QNetworkReply* reply) {
    DavReply out;
    out.body = reply->readAll();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.etag = QString::fromLatin1(reply->rawHeader("ETag"));
    const QByteArray location = reply->rawHeader("Location");
    if (!location.isEmpty()) out.location = reply->url().resolved(QUrl::fromEncoded(location));
    const QNetworkReply::NetworkError e = reply->error();
    // An HTTP error status is an answer; a connection lost on the way is not,
    // even where part of the body came.
    if (e != QNetworkReply::NoError &&
        (out.status == 0 || e < QNetworkReply::ContentAccessDenied)) {
        out.status = 0;
        out.failure = networkProblem(reply);
    }
    if (e == QNetworkReply::SslHandshakeFailedError) {
        out.refused = true;
        out.failure = reply->property(kCertificateRefusal).toString();
        if (out.failure.isEmpty())
            out.failure = QStringLiteral(
                              "%1 と暗号化した接続ができないため、何も送らずに接続をやめました"
                              "（%2）")
                              .arg(serverName(reply->url()), reply->errorString());
    }
    reply->deleteLater();
    return out;
}

DavReply DavClient::send(const DavRequest& request) { return sendAll({request}, 1).front(); }

std::vector<DavReply> DavClient::sendAll(const std::vector<DavRequest>& requests, int parallel) {
    std::vector<DavReply> replies(requests.size());
    std::size_t next = 0, done = 0;
    QEventLoop loop;
    std::function<void()> launch = [&] {
        if (next >= requests.size()) return;
        const std::size_t index = next++;
        if (const QString why = refusal(requests[index].url); !why.isEmpty()) {
            replies[index].failure = why;
            replies[index].refused = true;
            ++done;
            launch();
            return;
        }
        QNetworkReply* reply = start(requests[index]);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, index] {
            replies[index] = finish(reply);
            ++done;
            launch();
            if (done == requests.size()) loop.quit();
        });
    };
    for (int i = 0; i < parallel; ++i) launch();
    if (done < requests.size()) loop.exec();
    return replies;
}

QUrl resolveHref(const QUrl& base, const QString& href) {
    QUrl relative;
    relative.setPath(href, QUrl::DecodedMode);
    return base.resolved(relative);
}

}  // namespace adr
