#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

namespace adr {

struct DavRequest {
    QByteArray verb;
    QUrl url;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct DavReply {
    int status = 0;  // 0: no answer (connection refused, cut, timed out)
    QByteArray body;
    QString etag;     // the ETag header
    QUrl location;    // a redirect's target, resolved
    QString failure;  // for status 0, or a body cut short: what went wrong
    // Not sent: the URL may not carry the password, or the server's certificate
    // was not accepted. `failure` is then the whole reason, in the user's words.
    bool refused = false;
};

class HttpConnection;
struct HttpOutcome;

// HTTP with the account's credentials, one request or many at a time, waiting
// in a local event loop of the calling thread. Sends the password only where it cannot be read on
// the way: https to a server whose certificate the system trusts, or plain http to this machine.
class DavClient {
  public:
    DavClient(QString user, QString password);
    ~DavClient();
    DavClient(const DavClient&) = delete;
    DavClient& operator=(const DavClient&) = delete;

    // A reason when the URL may not carry the password, else empty.
    static QString refusal(const QUrl& url);
    // Why the certificate `url`'s server showed was not accepted.
    static QString certificateRefusal(const QUrl& url, const QList<QSslError>& errors);

    DavReply send(const DavRequest& request);
    // At most `parallel` requests on the way at once, each on a connection of
    // its own that is kept for the next; the replies in request order.
    std::vector<DavReply> sendAll(const std::vector<DavRequest>& requests, int parallel = 6);

    // Milliseconds a request may go without any progress.
    static constexpr int TRANSFER_TIMEOUT_MS = 30000;
    // Tests of a silent server wait less.
    void setTransferTimeout(int ms) { timeoutMs_ = ms; }

  private:
    struct Pooled {
        QString origin;  // scheme, host and port
        std::unique_ptr<HttpConnection> connection;
    };
    HttpConnection& idleConnection(const QUrl& url);
    QByteArray wire(const DavRequest& request) const;
    static DavReply reply(const QUrl& url, HttpOutcome outcome);

    QByteArray authorization_;
    int timeoutMs_ = TRANSFER_TIMEOUT_MS;
    std::vector<Pooled> pool_;
};

// The URL `href` names, relative to `base`.
QUrl resolveHref(const QUrl& base, const QString& href);

}  // namespace adr
