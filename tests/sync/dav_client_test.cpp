#include "sync/dav_client.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include "sync/dav_multistatus.h"
#include "sync_fixture.h"

namespace adr {
namespace {

// The password goes in the clear only to this machine.
TEST(DavClient, PlainHttpOnlyToLoopback) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://dav.example.jp/", true},
        {"https://192.168.1.2:8443/dav/", true},
        {"http://localhost:5232/", true},
        {"http://LOCALHOST/", true},
        {"http://127.0.0.1:5232/", true},
        {"http://127.8.9.10/", true},
        {"http://[::1]:5232/", true},
        {"http://dav.example.jp/", false},
        {"http://192.168.1.2/", false},
        {"http://[::ffff:10.0.0.1]/", false},
        {"http://localhost.example.jp/", false},
        {"ftp://127.0.0.1/", false},
        {"dav.example.jp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DavClient::refusal(QUrl(QString::fromLatin1(c.url))).isEmpty(), c.allowed)
            << c.url;
}

// A server that cannot be reached is told in words the user can act on,
// naming the server, not in the network library's English.
TEST(DavClient, AFailedConnectionIsToldInJapanese) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobodyListens = closed.serverPort();
    closed.close();

    QTcpServer hangsUp;  // takes the request and closes without a word
    ASSERT_TRUE(hangsUp.listen(QHostAddress::LocalHost));
    QObject::connect(&hangsUp, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = hangsUp.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->disconnectFromHost();
        });
    });

    const struct {
        quint16 port;
        QString says;
    } cases[] = {
        {nobodyListens,
         QStringLiteral("127.0.0.1:%1 は接続を受け付けません。サーバーが動いているか、ポート番号が"
                        "正しいかを確かめてください")
             .arg(nobodyListens)},
        {hangsUp.serverPort(),
         QStringLiteral("127.0.0.1:%1 が途中で接続を切りました").arg(hangsUp.serverPort())},
    };
    DavClient client(QStringLiteral("はなこ"), QStringLiteral("ひみつ"));
    for (const auto& c : cases) {
        const DavReply r = client.send(
            {"PROPFIND", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(c.port)), {}, {}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.failure, c.says);
    }
}

// A multistatus that ends early or is not one at all cannot be trusted as a
// listing; one that says it was cut (507) names where.
TEST(DavMultiStatus, AnIncompleteAnswerIsMarked) {
    const QByteArray whole =
        "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response>"
        "<d:href>/b/%E5%B1%B1.vcf</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag>"
        "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
        "<d:sync-token>t2</d:sync-token></d:multistatus>";
    const DavMultiStatus ok = parseMultiStatus(whole);
    EXPECT_TRUE(ok.complete);
    ASSERT_EQ(ok.resources.size(), 1u);
    EXPECT_EQ(ok.resources[0].href, QStringLiteral("/b/山.vcf"));
    EXPECT_EQ(ok.resources[0].props.value(QStringLiteral("getetag")), QStringLiteral("\"1\""));
    EXPECT_EQ(ok.syncToken, QStringLiteral("t2"));

    EXPECT_FALSE(parseMultiStatus(whole.left(whole.size() / 2)).complete);
    EXPECT_FALSE(parseMultiStatus("<html>busy</html>").complete);
    QByteArray cut = whole;
    cut.replace("<d:sync-token>",
                "<d:response><d:href>/b/</d:href><d:status>HTTP/1.1 507 Insufficient "
                "Storage</d:status></d:response><d:sync-token>");
    const DavMultiStatus truncated = parseMultiStatus(cut);
    EXPECT_TRUE(truncated.complete);
    EXPECT_EQ(truncated.insufficient, QStringList{QStringLiteral("/b/")});
    EXPECT_TRUE(ok.insufficient.isEmpty());
    // A property answered with an error is kept apart from those found.
    QByteArray failed = whole;
    failed.replace("200 OK", "500 Server Error");
    const DavMultiStatus f = parseMultiStatus(failed);
    EXPECT_FALSE(f.resources[0].props.contains(QStringLiteral("getetag")));
    EXPECT_EQ(f.resources[0].failed.value(QStringLiteral("getetag")), 500);
}

}  // namespace
}  // namespace adr
