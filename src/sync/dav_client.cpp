#include "sync/dav_client.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <functional>

namespace adr {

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

QNetworkReply* DavClient::start(const DavRequest& r) {
    QNetworkRequest q(r.url);
    q.setTransferTimeout(TRANSFER_TIMEOUT_MS);
    q.setRawHeader("Authorization", authorization_);
    q.setRawHeader("User-Agent", "kojin");
    if (!r.body.isEmpty() || r.verb == "PUT")
        q.setHeader(QNetworkRequest::ContentLengthHeader, r.body.size());
    for (const auto& h : r.headers) q.setRawHeader(h.first, h.second);
    return net_.sendCustomRequest(q, r.verb, r.body);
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
        out.failure = reply->errorString();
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
