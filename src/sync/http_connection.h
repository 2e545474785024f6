#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "sync/http_answer.h"

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace adr {

// How one request ended.
struct HttpOutcome {
    enum class End {
        Answered,    // a whole answer: `answer`
        Lost,        // no whole answer: `error` says why
        Malformed,   // what came was not an HTTP answer
        TimedOut,    // no progress for the transfer timeout
        TlsRefused,  // the handshake failed: nothing was sent; `sslErrors` says why where known
    };
    End end = End::Lost;
    HttpAnswerReader answer;
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QString errorString;
    QList<QSslError> sslErrors;
};

// One HTTP/1.1 connection to one server, plain or TLS, carrying one request at
// a time and kept alive between them. It works in the event loop of the thread
// that uses it: no thread of its own, and the socket read in large pieces.
class HttpConnection {
  public:
    using Done = std::function<void(HttpOutcome)>;

    HttpConnection(bool tls, QString host, quint16 port);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Sends `request` (the whole of it, as it goes on the wire) and calls `done`
    // once, from the event loop, with how it ended. `toHead`: a HEAD request.
    void send(QByteArray request, bool toHead, int timeoutMs, Done done);
    bool busy() const { return static_cast<bool>(done_); }
    // An open connection from an earlier answer waits for the next request.
    bool open() const { return socket_ != nullptr; }
    // Frees the sockets let go of; not from inside one of their signals.
    void tidy();

  private:
    void connectSocket();
    void readAnswer();
    void failed(QAbstractSocket::SocketError error);
    void timedOut();
    void finish(HttpOutcome outcome);
    void letGo();

    bool tls_;
    QString host_;
    quint16 port_;
    QObject context_;  // receives the signals of the socket and the timer
    std::unique_ptr<QTcpSocket> socket_;
    // Sockets closed from inside their own signals, freed by tidy().
    std::vector<std::unique_ptr<QTcpSocket>> retired_;
    QTimer timer_;
    QByteArray request_;
    bool toHead_ = false;
    Done done_;
    HttpAnswerReader reader_;
    bool reused_ = false;  // the socket carried an answer before this request
    QList<QSslError> sslErrors_;
};

}  // namespace adr
