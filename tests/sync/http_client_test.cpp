/*
 * Drives DavClient over real loopback sockets, and HttpAnswerReader directly, with scripted HTTP
 * answers. ScriptedServer gathers each request until it is whole, logs it and hands it to the
 * test's callback, which writes, delays, cuts or withholds the answer. Server and client share one
 * thread and one event loop, so the server only moves while the client waits inside a send. Tests
 * then compare the reply with the server's own tallies of connections and requests, which show
 * whether a connection was reused or a request repeated. The last test needs no socket and feeds
 * bytes straight to the reader.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "sync/dav_client.h"
#include "sync/http_answer.h"

// DavClient's own HTTP against a server of the test that answers each request
// as the test says, down to how the bytes are cut and when the connection ends.
namespace adr {
namespace {

// Runs in the test's thread: the client's event loop serves it while a request waits.
class ScriptedServer {
  public:
    // Called with each request read whole; `n` counts the requests over all connections.
    using Answer = std::function<void(QTcpSocket* s, int n, const QByteArray& request)>;

    // Listens without naming a port, so the system picks a free one and tests can run side by
    // side; url() and name() read it back.
    explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // Takes every connection that is waiting, since several may have arrived by the time
            // the handler runs.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                // open_ is raised before the comparison, so the peak includes the connection just
                // accepted.
                mostAtOnce = std::max(mostAtOnce, ++open_);
                open.insert(s);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    // Lowers the count only if the socket was still in the set, so one that was
                    // already taken out is not counted down twice.
                    if (open.erase(s)) --open_;
                });
            }
        });
    }
    // The path is filled in last, so a percent sequence inside it is not taken for a placeholder.
    QUrl url(const QString& path = QStringLiteral("/")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    // Host and port in the form the client uses in its failure texts and in the Host field; the
    // tests compare against both.
    QString name() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    // Closes every connection at once, as a server does with idle ones.
    void hangUpAll() {
        // Walks a copy: abort() reports the disconnect at once, and that handler erases the socket
        // from `open`, which would invalidate an iterator into the set itself.
        for (QTcpSocket* s : std::set<QTcpSocket*>(open)) s->abort();
        open.clear();
        open_ = 0;
    }

    // Counts connections ever accepted and never goes down, so a difference between two checks
    // means a new connection was made.
    int connections = 0;
    int mostAtOnce = 0;
    QByteArrayList requests;
    // Has to stay declared ahead of server_: the sockets are children of server_ and may still
    // report a disconnect while it is destroyed, and that handler erases from this set.
    std::set<QTcpSocket*> open;

  private:
    // A readyRead may bring part of a request or more than one, so bytes are collected per socket
    // and every complete request is taken off the front; the rest waits for the next call.
    void read(QTcpSocket* s) {
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        for (;;) {
            const qsizetype end = buf.indexOf("\r\n\r\n");
            if (end < 0) return;
            // Stays 0 when no Content-Length is given, so such a request ends at its blank line.
            qsizetype length = 0;
            for (const QByteArray& h : buf.left(end).split('\n'))
                if (h.toLower().startsWith("content-length:"))
                    length = h.mid(15).trimmed().toLongLong();
            // With the blank line at offset 40 and a length of 5, the request is whole at 40 + 4 +
            // 5 = 49 bytes.
            if (buf.size() < end + 4 + length) return;
            const QByteArray request = buf.left(end + 4 + length);
            // Removed before the callback runs, so the buffer already starts at the next request
            // whatever the callback does to the socket.
            buf.remove(0, request.size());
            requests.append(request);
            // The request was appended just above, so the number passed on starts at 0 for the
            // first.
            answer_(s, static_cast<int>(requests.size()) - 1, request);
        }
    }

    Answer answer_;
    QTcpServer server_;
    int open_ = 0;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

// Writes `bytes` `piece` bytes at a time, one piece each `everyMs`, then
// closes where asked: the client's reads see the answer in those pieces.
void writeInPieces(QTcpSocket* s, const QByteArray& bytes, int piece, bool closeAfter,
                   int everyMs = 0) {
    // Owned by the socket, so a socket that is destroyed midway takes the timer with it.
    auto* timer = new QTimer(s);
    // Shared, because the lambda captures by value and cannot change its own copies; the position
    // has to survive from one tick to the next.
    auto at = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, s, [=] {
        // The client may have hung up already, as it can on a malformed answer; the remaining
        // pieces are then dropped.
        if (s->state() != QAbstractSocket::ConnectedState) return timer->deleteLater();
        s->write(bytes.mid(*at, piece));
        // Pushes the piece out now, so that it is not held back and joined with the following one.
        s->flush();
        *at += piece;
        // For 11 bytes in pieces of 4 the ticks write 4, 4 and 3 bytes; the position is then 12
        // and the writing ends.
        if (*at < bytes.size()) return;
        timer->deleteLater();
        if (closeAfter) s->disconnectFromHost();
    });
    // An interval of 0 still fires from the event loop, one piece a turn, which gives the client a
    // chance to read in between.
    timer->start(everyMs);
}

QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib wrapping.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this stream, so the single Z_FINISH call below
    // has room to complete.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the worst case down to the bytes really written; leftover bytes would
    // corrupt the framing built around it.
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// Sends the whole body as one chunk, its size in hex as the coding demands: 16 bytes are announced
// as "10". The zero chunk and blank line end it.
QByteArray chunked(const QByteArray& body) {
    return QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

// A listing as a server gzips it, long enough to unpack into more than one buffer.
QByteArray listing() {
    // Comes to about 158 kB unpacked, while the repetition keeps the gzipped form small.
    QByteArray out = "<d:multistatus>";
    for (int i = 0; i < 3000; ++i)
        out += "<d:response><d:href>/b/" + QByteArray::number(i) + ".vcf</d:href></d:response>";
    return out + "</d:multistatus>";
}

// Each call makes a new client without kept connections, so a test's connection count starts from
// nothing.
DavClient client() { return DavClient(QStringLiteral("はなこ"), QStringLiteral("ひみつ")); }

// The two empty members are the body and the extra header fields.
DavRequest get(const QUrl& url, const QByteArray& verb = "GET") { return {verb, url, {}, {}}; }

QString cut(const ScriptedServer& s) {
    return s.name() + QStringLiteral(" が途中で接続を切りました");
}
QString unreadable(const ScriptedServer& s) {
    return s.name() + QStringLiteral(" の答えを HTTP として読めませんでした");
}

// Each way an answer may say where it ends, in pieces as small as one byte; the
// same request twice shows that the first answer was read to its end and no further.
TEST(HttpClient, AnswersFramedEveryWayArriveWhole) {
    // A connection can be kept only if the answer marks its own end and is HTTP/1.1 without
    // "Connection: close". In the two rows that forbid reuse by header or version the server
    // leaves the socket open, so the second connection there is the client's own decision.
    const struct {
        const char* what;
        QByteArray verb, answer;
        int piece;
        bool serverCloses;
        int status;
        QByteArray body, etag;
        int connections;  // for the two requests: 1 where the connection was kept
    } cases[] = {
        {"length, one byte at a time", "GET",
         "HTTP/1.1 207 Multi-Status\r\nETag: \"e1\"\r\ncontent-LENGTH: 11\r\n\r\nhello world", 1,
         false, 207, "hello world", "\"e1\"", 1},
        {"chunked, extensions and trailers", "REPORT",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\netag: \"c\"\r\n\r\n"
         "5;name=value\r\nhello\r\n6 ; x\r\n world\r\n0\r\nX-Sum: abc\r\nX-More: 1\r\n\r\n",
         3, false, 200, "hello world", "\"c\"", 1},
        {"up to the close", "GET", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello world",
         4, true, 200, "hello world", "", 2},
        {"Connection: close", "GET",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", 100, false, 200,
         "ok", "", 2},
        {"HTTP/1.0", "GET", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 100, false, 200, "ok",
         "", 2},
        {"100 Continue first", "PUT",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nETag: \"n\"\r\nContent-Length: "
         "0\r\n\r\n",
         2, false, 201, "", "\"n\"", 1},
        {"204 has no body", "DELETE", "HTTP/1.1 204 No Content\r\n\r\n", 100, false, 204, "", "",
         1},
        {"304 has no body", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", 100,
         false, 304, "", "", 1},
        {"HEAD has no body", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", 100, false,
         200, "", "", 1},
        {"gzipped, in chunks", "REPORT",
         "HTTP/1.1 207 Multi-Status\r\nContent-Encoding: gzip\r\nTransfer-Encoding: "
         "chunked\r\n\r\n" +
             chunked(gzip(listing())),
         1000, false, 207, listing(), "", 1},
        {"gzipped, in two members", "GET",
         "HTTP/1.1 200 OK\r\nContent-Encoding: x-gzip\r\nContent-Length: " +
             QByteArray::number(gzip("hello ").size() + gzip("world").size()) + "\r\n\r\n" +
             gzip("hello ") + gzip("world"),
         100, false, 200, "hello world", "", 1},
        {"an error status is an answer", "PUT",
         "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 4\r\n\r\nnope", 100, false, 412,
         "nope", "", 1},
    };
    for (const auto& c : cases) {
        ScriptedServer server([&](QTcpSocket* s, int, const QByteArray&) {
            writeInPieces(s, c.answer, c.piece, c.serverCloses);
        });
        DavClient dav = client();
        dav.setTransferTimeout(3000);  // an answer read past its end waits for more
        for (int i = 0; i < 2; ++i) {
            const DavReply r = dav.send(get(server.url(QStringLiteral("/book/")), c.verb));
            EXPECT_EQ(r.status, c.status) << c.what << ": " << r.failure.toStdString();
            EXPECT_EQ(r.body, c.body) << c.what;
            EXPECT_EQ(r.etag, QString::fromLatin1(c.etag)) << c.what;
            EXPECT_EQ(r.failure, QString()) << c.what;
        }
        EXPECT_EQ(server.connections, c.connections) << c.what;
        EXPECT_EQ(server.requests.size(), 2) << c.what;
    }
}

// The redirect is handed back, not followed. Location holds only a path, and the reply must supply
// scheme, host and port from the request's URL.
TEST(HttpClient, ARedirectsTargetIsResolved) {
    ScriptedServer server([](QTcpSocket* s, int, const QByteArray&) {
        s->write(
            "HTTP/1.1 301 Moved Permanently\r\nLocation: /tanaka/book/\r\n"
            "Content-Length: 0\r\n\r\n");
    });
    DavClient dav = client();
    const DavReply r =
        dav.send(get(server.url(QStringLiteral("/.well-known/carddav")), "PROPFIND"));
    EXPECT_EQ(r.status, 301);
    EXPECT_EQ(r.location, server.url(QStringLiteral("/tanaka/book/")));
}

// Anything that is not a whole answer is none: status 0, and the reason.
TEST(HttpClient, AnAnswerCutShortOrMalformedIsNoAnswer) {
    // Cut rows end with the server closing: "10" announces 16 bytes in hex, of which 3 come. In
    // malformed rows the server stays connected, so the client has to notice by itself. The short
    // gzip loses 6 of its 8 trailer bytes while its chunk framing stays whole, so only the
    // unpacking can tell.
    const struct {
        const char* what;
        QByteArray answer;
        bool serverCloses;
        bool malformed;  // else cut
    } cases[] = {
        {"body shorter than its length",
         "HTTP/1.1 207 Multi-Status\r\nContent-Length: 100\r\n\r\n<d:multistatus>", true, false},
        {"cut inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc",
         true, false},
        {"cut before the last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true, false},
        {"cut in the header", "HTTP/1.1 200 OK\r\nContent-Le", true, false},
        {"status not a number", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", false, true},
        {"not HTTP", "ICY 200 OK\r\n\r\n", false, true},
        {"binary", QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\n\n", 13), false, true},
        {"a field without a colon", "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", false, true},
        {"a length that is not a number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", false,
         true},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
         false, true},
        {"a chunk size that is not hex",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, true},
        {"a chunk without its line end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n", false,
         true},
        {"gzip that is not",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello", false,
         true},
        {"gzip cut short",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
             chunked(gzip("<d:multistatus/>").left(gzip("<d:multistatus/>").size() - 6)),
         false, true},
        {"a coding not asked for",
         "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 5\r\n\r\nhello", false, true},
        {"an upgrade nobody asked for", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, true},
        {"a header past 64 KiB",
         "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n", false, true},
        {"a line that never ends", "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(100 * 1024, 'a'),
         false, true},
    };
    for (const auto& c : cases) {
        ScriptedServer server([&](QTcpSocket* s, int, const QByteArray&) {
            // In pieces of 7000 the oversized headers pass 65536 bytes with the tenth piece,
            // before they are fully sent.
            writeInPieces(s, c.answer, 7000, c.serverCloses);
        });
        DavClient dav = client();
        dav.setTransferTimeout(3000);  // a malformed answer waited on to its end times out
        const DavReply r = dav.send(get(server.url(QStringLiteral("/book/")), "REPORT"));
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.failure, c.malformed ? unreadable(server) : cut(server)) << c.what;
        EXPECT_FALSE(r.refused) << c.what;
        EXPECT_EQ(server.requests.size(), 1) << c.what << ": not sent again";
    }
}

// A kept connection the server let go while idle fails no request: it is sent
// once more on a new connection, and only once.
TEST(HttpClient, AKeptConnectionTheServerClosedIsTriedOnceMore) {
    // Captured by reference, so setting it later changes how the running server answers.
    bool hangUp = false;
    ScriptedServer server([&](QTcpSocket* s, int, const QByteArray&) {
        if (hangUp) return s->abort();
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    DavClient dav = client();
    EXPECT_EQ(dav.send(get(server.url())).status, 200);
    server.hangUpAll();
    const DavReply again = dav.send(get(server.url()));
    EXPECT_EQ(again.status, 200) << again.failure.toStdString();
    EXPECT_EQ(again.body, "ok");
    EXPECT_EQ(server.connections, 2);
    EXPECT_EQ(server.requests.size(), 2) << "the request on the closed connection never arrived";

    // The new connection hangs up too: that is the answer.
    server.hangUpAll();
    hangUp = true;
    // The kept connection is dead, so the request goes out on a third one, where it arrives and is
    // dropped. A further retry would show as a fourth connection and request.
    const DavReply lost = dav.send(get(server.url()));
    EXPECT_EQ(lost.status, 0);
    EXPECT_EQ(lost.failure, cut(server));
    EXPECT_EQ(server.connections, 3) << "one new connection, not two";
    EXPECT_EQ(server.requests.size(), 3);
}

// Once any byte of the answer came, the server has the request: it is not sent again.
TEST(HttpClient, ARequestWhoseAnswerBeganIsNotSentAgain) {
    ScriptedServer server([](QTcpSocket* s, int n, const QByteArray&) {
        // The second request, /b.vcf, is the one whose answer breaks off.
        if (n == 1) {
            s->write("HTTP/1.1 201 Created\r\nContent-Length: 50\r\n\r\npart");
            // abort() throws away whatever is still unsent, so without the flush the client might
            // see no byte of the answer and could rightly send again.
            s->flush();
            return s->abort();
        }
        s->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
    });
    DavClient dav = client();
    EXPECT_EQ(dav.send(get(server.url(QStringLiteral("/a.vcf")), "PUT")).status, 201);
    const DavReply r = dav.send(get(server.url(QStringLiteral("/b.vcf")), "PUT"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.failure, cut(server));
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.connections, 1) << "it went on the kept connection";
    // The next request takes a new connection.
    EXPECT_EQ(dav.send(get(server.url(QStringLiteral("/c.vcf")), "PUT")).status, 201);
    EXPECT_EQ(server.connections, 2);
}

// Answers that come back out of order still land at their requests, over no
// more connections than asked for, each kept for the next request.
TEST(HttpClient, ManyRequestsGoOverAtMostParallelConnections) {
    ScriptedServer server([](QTcpSocket* s, int n, const QByteArray& request) {
        const QByteArray path = request.split(' ').value(1);
        // Delays run 0, 15, 10, 5 ms and repeat, so of the first three requests the third is
        // answered before the second. With the socket as context, a pending answer is dropped if
        // the socket is destroyed.
        QTimer::singleShot((n * 7) % 4 * 5, s, [s, path] {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(path.size()) +
                     "\r\n\r\n" + path);
        });
    });
    std::vector<DavRequest> requests;
    for (int i = 0; i < 40; ++i)
        requests.push_back(get(server.url(QStringLiteral("/card-%1.vcf").arg(i))));
    DavClient dav = client();
    const std::vector<DavReply> replies = dav.sendAll(requests, 3);
    ASSERT_EQ(replies.size(), requests.size());
    // Each body repeats the path the server was asked for, so a reply stored at the wrong index
    // shows up here.
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].status, 200) << i;
        EXPECT_EQ(replies[i].body, QStringLiteral("/card-%1.vcf").arg(i).toLatin1());
    }
    EXPECT_EQ(server.connections, 3);
    EXPECT_EQ(server.mostAtOnce, 3);
    // Kept: the next round needs no new connection.
    EXPECT_EQ(dav.sendAll(requests, 3).back().status, 200);
    EXPECT_EQ(server.connections, 3);
}

TEST(HttpClient, ASilentServerTimesOutAndASlowOneDoesNot) {
    bool silent = true;
    ScriptedServer server([&](QTcpSocket* s, int, const QByteArray&) {
        if (!silent)
            writeInPieces(s, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 4, false, 100);
    });
    DavClient dav = client();
    // The answer below is 40 bytes, sent as ten pieces 100 ms apart. It takes about a second in
    // all, so it passes only if the limit restarts with each piece that arrives.
    dav.setTransferTimeout(300);
    QElapsedTimer t;
    t.start();
    const DavReply r = dav.send(get(server.url()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.failure, server.name() + QStringLiteral(" が時間内に答えませんでした"));
    EXPECT_GE(t.elapsed(), 250);  // Qt's timers may fire 5 % early
    EXPECT_LT(t.elapsed(), 5000);
    // Four bytes every 100 ms for a second: never 300 ms without progress.
    silent = false;
    t.restart();
    const DavReply slow = dav.send(get(server.url()));
    EXPECT_EQ(slow.status, 200) << slow.failure.toStdString();
    EXPECT_EQ(slow.body, "ok");
    // Shows that the answer really outlasted the 300 ms limit.
    EXPECT_GT(t.elapsed(), 500);
}

// Finds a field by name in any case, looking only above the blank line. "(none)" tells a field
// that is absent from one that is empty.
QByteArray field(const QByteArray& request, const QByteArray& name) {
    for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return "(none)";
}

// What the server sees: the path as encoded, the port in Host, the password
// with every request, the body's length; a value from a server (an ETag) stays
// one field.
TEST(HttpClient, TheRequestCarriesItsFields) {
    ScriptedServer server(
        [](QTcpSocket* s, int, const QByteArray&) { s->write("HTTP/1.1 204 No Content\r\n\r\n"); });
    DavClient dav = client();
    const QByteArray card = "BEGIN:VCARD\r\nFN:山田\r\nEND:VCARD\r\n";
    QUrl url = server.url();
    url.setPath(QStringLiteral("/tanaka/book/山田 花子.vcf"));
    // One connection at a time keeps the order, so requests[0] is the PUT with the card and
    // requests[1] the empty one. The ETag carries a line break that, sent as it is, would start a
    // field of its own.
    dav.sendAll(
        {{"PUT", url, card, {{"If-Match", "\"e1\"\r\nX-Injected: 1"}}}, {"PUT", url, {}, {}}}, 1);
    ASSERT_EQ(server.requests.size(), 2);
    const QByteArray& put = server.requests[0];
    EXPECT_TRUE(
        put.startsWith("PUT /tanaka/book/%E5%B1%B1%E7%94%B0%20%E8%8A%B1%E5%AD%90.vcf "
                       "HTTP/1.1\r\n"))
        << put.constData();
    EXPECT_EQ(field(put, "Host"), server.name().toLatin1());
    EXPECT_EQ(field(put, "Authorization"),
              "Basic " + QStringLiteral("はなこ:ひみつ").toUtf8().toBase64());
    EXPECT_EQ(field(put, "User-Agent"), "kojin");
    EXPECT_EQ(field(put, "Accept-Encoding"), "gzip");
    // Counts bytes, not characters: 山田 takes six in UTF-8, which makes the card 35 bytes long.
    EXPECT_EQ(field(put, "Content-Length"), QByteArray::number(card.size()));
    EXPECT_TRUE(put.endsWith("\r\n\r\n" + card));
    EXPECT_EQ(field(put, "X-Injected"), "(none)");
    // An empty PUT must still state its length.
    EXPECT_EQ(field(server.requests[1], "Content-Length"), "0");
}

// The reader gives the same answer however the bytes are cut.
TEST(HttpAnswerReader, EveryCutGivesTheSameAnswer) {
    // Chunks of 4, 26 (hex 1A) and 1 bytes make up the 31-byte body. The interim 100, a chunk
    // extension and a trailer are included so that cuts fall inside each of them too.
    const QByteArray answer =
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 207 Multi-Status\r\nETag: \"7\"\r\n"
        "Transfer-Encoding: chunked\r\n\r\n"
        "4;a=b\r\n<d:m\r\n1A\r\nultistatus></d:multistatus\r\n1\r\n>\r\n0\r\nX-T: 1\r\n\r\n";
    const auto check = [](HttpAnswerReader& r, const std::string& how) {
        EXPECT_EQ(r.state(), HttpAnswerReader::State::Done) << how;
        EXPECT_EQ(r.status(), 207) << how;
        EXPECT_EQ(r.header("etag"), "\"7\"") << how;
        EXPECT_EQ(r.body(), "<d:multistatus></d:multistatus>") << how;
        EXPECT_TRUE(r.keepAlive()) << how;
    };
    // Runs from 0 up to and including the full size, so the first and last rounds pass an empty
    // piece, which must change nothing.
    for (qsizetype at = 0; at <= answer.size(); ++at) {
        HttpAnswerReader r;
        r.read(answer.left(at));
        r.read(answer.mid(at));
        check(r, "cut at " + std::to_string(at));
    }
    HttpAnswerReader bytewise;
    // The view points at the loop variable and is valid only during the call, so the reader must
    // copy what it needs later.
    for (char c : answer) bytewise.read(QByteArrayView(&c, 1));
    check(bytewise, "one byte at a time");
    // Bytes past the answer: the connection cannot carry another.
    HttpAnswerReader spare;
    // The surplus does not spoil the finished answer; it only rules out reusing the connection.
    spare.read(answer + "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(spare.state(), HttpAnswerReader::State::Done);
    EXPECT_FALSE(spare.keepAlive());
}

}  // namespace
}  // namespace adr
