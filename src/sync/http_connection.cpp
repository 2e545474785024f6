#include "sync/http_connection.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace adr {

HttpConnection::HttpConnection(bool tls, QString host, quint16 port)
    : tls_(tls), host_(std::move(host)), port_(port) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { timedOut(); });
}

HttpConnection::~HttpConnection() {
    letGo();
    retired_.clear();
}

void HttpConnection::send(QByteArray request, bool toHead, int timeoutMs, Done done) {
    request_ = std::move(request);
    toHead_ = toHead;
    done_ = std::move(done);
    reader_ = HttpAnswerReader(toHead_);
    if (socket_ && socket_->state() != QAbstractSocket::ConnectedState) letGo();
    reused_ = socket_ != nullptr;
    timer_.start(timeoutMs);
    if (reused_) {
        socket_->write(request_);
        socket_->flush();  // now, not on the next turn of the event loop
    } else {
        connectSocket();
    }
}

void HttpConnection::connectSocket() {
    QTcpSocket* s = nullptr;
    sslErrors_.clear();
    if (tls_) {
        auto* ssl = new QSslSocket;
        s = ssl;
        // Never ignored: the handshake then fails and the request is never written.
        QObject::connect(ssl, &QSslSocket::sslErrors, &context_,
                         [this](const QList<QSslError>& errors) { sslErrors_ = errors; });
        QObject::connect(ssl, &QSslSocket::encrypted, &context_, [this] { timer_.start(); });
    } else {
        s = new QTcpSocket;
    }
    socket_.reset(s);
    QObject::connect(s, &QTcpSocket::connected, &context_, [this] {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        timer_.start();
    });
    QObject::connect(s, &QTcpSocket::bytesWritten, &context_, [this] { timer_.start(); });
    QObject::connect(s, &QTcpSocket::readyRead, &context_, [this] { readAnswer(); });
    QObject::connect(s, &QTcpSocket::errorOccurred, &context_,
                     [this](QAbstractSocket::SocketError e) { failed(e); });
    QObject::connect(s, &QTcpSocket::disconnected, &context_,
                     [this] { failed(QAbstractSocket::RemoteHostClosedError); });
    if (tls_)
        static_cast<QSslSocket*>(s)->connectToHostEncrypted(host_, port_);
    else
        s->connectToHost(host_, port_);
    // Held by the socket until it is connected (and, for TLS, the handshake done).
    if (socket_.get() == s) s->write(request_);
}

void HttpConnection::readAnswer() {
    if (!done_) {  // bytes nobody asked for: the server is out of step
        letGo();
        return;
    }
    timer_.start();
    const QByteArray bytes = socket_->readAll();
    HttpOutcome out;
    switch (reader_.read(bytes)) {
        case HttpAnswerReader::State::Reading: return;
        case HttpAnswerReader::State::Malformed:
            letGo();
            out.end = HttpOutcome::End::Malformed;
            break;
        case HttpAnswerReader::State::Done:
            // An answer that came before the whole request went out leaves the
            // rest of it in the way of the next one.
            if (!reader_.keepAlive() || socket_->bytesToWrite() > 0) letGo();
            out.end = HttpOutcome::End::Answered;
            out.answer = std::move(reader_);
            break;
    }
    finish(std::move(out));
}

void HttpConnection::failed(QAbstractSocket::SocketError error) {
    if (!done_) {  // an idle connection the server closed: the next request opens another
        letGo();
        return;
    }
    HttpOutcome out;
    if (socket_->bytesAvailable() > 0) reader_.read(socket_->readAll());
    if (reader_.state() == HttpAnswerReader::State::Malformed) {
        letGo();
        out.end = HttpOutcome::End::Malformed;
        return finish(std::move(out));
    }
    if (reader_.closed()) {  // whole, up to the close
        letGo();
        out.end = HttpOutcome::End::Answered;
        out.answer = std::move(reader_);
        return finish(std::move(out));
    }
    const QString why = socket_->errorString();
    const bool tlsFailed =
        error == QAbstractSocket::SslHandshakeFailedError || !sslErrors_.isEmpty();
    letGo();
    if (!tlsFailed && reused_ && !reader_.started()) {
        // Closed before a byte of the answer: the server most likely let the idle
        // connection go as the request went out. Once more, on a new one, whose
        // failure then is the answer.
        reused_ = false;
        connectSocket();
        return;
    }
    out.end = tlsFailed ? HttpOutcome::End::TlsRefused : HttpOutcome::End::Lost;
    out.error = error;
    out.errorString = why;
    out.sslErrors = sslErrors_;
    finish(std::move(out));
}

void HttpConnection::timedOut() {
    if (!done_) return;
    letGo();
    HttpOutcome out;
    out.end = HttpOutcome::End::TimedOut;
    finish(std::move(out));
}

void HttpConnection::finish(HttpOutcome outcome) {
    timer_.stop();
    request_.clear();
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(outcome));
}

void HttpConnection::tidy() { retired_.clear(); }

void HttpConnection::letGo() {
    if (!socket_) return;
    QObject::disconnect(socket_.get(), nullptr, &context_, nullptr);
    socket_->abort();
    retired_.push_back(std::move(socket_));
    // Freed from the event loop: this may be inside one of the socket's own signals.
    if (retired_.size() == 1) QTimer::singleShot(0, &context_, [this] { tidy(); });
}

}  // namespace adr
