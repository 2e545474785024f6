#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace adr {

// One HTTP/1.1 answer, read from the bytes of a connection in whatever pieces
// they come: the status line, the header fields, and the body by its length,
// in chunks, or up to the close, unpacked where it came gzipped. Anything that
// is not HTTP ends it as malformed; it never reads past the answer.
class HttpAnswerReader {
  public:
    enum class State { Reading, Done, Malformed };

    // The status line and header fields together (and the trailers) stay under this.
    static constexpr qsizetype MAX_HEAD = 64 * 1024;
    // A gzipped body unpacks to no more than this.
    static constexpr qsizetype MAX_UNPACKED = qsizetype(1) << 30;

    // `toHead`: the answer to a HEAD request, which has no body whatever it says.
    explicit HttpAnswerReader(bool toHead = false) : toHead_(toHead) {}

    // Takes the next bytes that came.
    State read(QByteArrayView bytes);
    // The connection closed: a body that runs up to the close is then whole.
    // True when the answer is whole.
    bool closed();

    State state() const { return state_; }
    // Any byte of the answer came.
    bool started() const { return started_; }
    int status() const { return status_; }
    // The first value of a header field, whatever the case of its name; empty when absent.
    QByteArray header(QByteArrayView name) const;
    const QByteArray& body() const { return body_; }
    QByteArray takeBody() { return std::move(body_); }
    // The connection may carry another request after this answer.
    bool keepAlive() const { return keepAlive_ && spare_ == 0; }

  private:
    enum class Part {
        StatusLine,
        Fields,
        Body,
        UntilClose,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers
    };

    void parse();
    bool takeLine(QByteArray& line);
    bool statusLine(const QByteArray& line);
    bool field(const QByteArray& line);
    bool endOfHead();
    bool chunkSize(const QByteArray& line);
    void takeBody(qsizetype upTo);
    void bodyEnds();
    void fail() { state_ = State::Malformed; }

    bool toHead_;
    State state_ = State::Reading;
    Part part_ = Part::StatusLine;
    bool started_ = false;
    QByteArray pending_;  // bytes read and not yet parsed
    qsizetype at_ = 0;    // where parsing goes on in pending_
    qsizetype headSize_ = 0;
    int status_ = 0;
    bool http10_ = false;
    QList<QPair<QByteArray, QByteArray>> fields_;  // names in lower case
    QByteArray body_;
    qint64 left_ = 0;  // bytes of the body or chunk still to come
    bool keepAlive_ = true;
    qsizetype spare_ = 0;  // bytes after the answer: a server out of step
};

}  // namespace adr
