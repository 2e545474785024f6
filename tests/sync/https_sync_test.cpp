#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QThread>

#include "base/globals.h"
#include "store/connection.h"
#include "store/sync/sync_tables.h"
#include "sync/dav_client.h"
#include "sync/sync_error.h"
#include "sync_fixture.h"

// LeakSanitizer, in the sanitizer build: as openssl_leaks.supp says, for the
// programs this test starts.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcrypto.so\nleak:libssl.so\n";
}

// The sync over https, against Radicale serving certificates of a throw-away
// certificate authority made for the test.
namespace adr::test {
namespace {

// The environment of the program run over https by a user whose home is `home`.
QProcessEnvironment httpsEnvironment(const QString& home) {
    QProcessEnvironment env = isolatedEnvironment(home);
    // Quietly: the tests read what the program writes to standard error.
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=" ADR_SYNC_TEST_DIR
                              "/openssl_leaks.supp:print_suppressions=0"));
    return env;
}

QString testScript(const char* name) {
    return QStringLiteral(ADR_SYNC_TEST_DIR "/") + QLatin1String(name);
}

// Empty when made, else why not.
QString makeCertificates(const QString& dir, const QStringList& names) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sh"), QStringList{testScript("make_certificates.sh"), dir} + names);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("no test certificates (openssl): ") + QString::fromUtf8(p.readAll());
    return {};
}

// What Radicale logs for each request it was sent: the TLS handshake came first.
qsizetype requestsIn(const QString& log) { return log.count(QStringLiteral(" request for ")); }

// The server writes a failed handshake to its log on a thread of its own, a
// moment after the client has hung up: wait for the line before reading on.
QString logWithMore(const RadicaleServer& server, const QString& line, qsizetype than) {
    QDeadlineTimer deadline(10'000);
    QString log = server.log();
    while (log.count(line) <= than && !deadline.hasExpired()) {
        QThread::msleep(20);
        log = server.log();
    }
    return log;
}

// A folder whose `hosts` and `certs` stand in for /etc/hosts and /etc/ssl/certs
// for one run of the program.
class PrivateEtc {
  public:
    PrivateEtc(const QString& hostsLine, const QString& caFile) {
        QDir(dir_.path()).mkdir(QStringLiteral("certs"));
        QFile hosts(dir_.filePath(QStringLiteral("hosts")));
        hosts.open(QIODevice::WriteOnly);
        hosts.write((QStringLiteral("127.0.0.1 localhost\n") + hostsLine + u'\n').toUtf8());
        hosts.close();
        // The system's store is looked up by the hash of the authority's name.
        QProcess hash;
        hash.start(QStringLiteral("openssl"),
                   {QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"),
                    QStringLiteral("-in"), caFile});
        hash.waitForFinished();
        QFile::copy(
            caFile,
            dir_.filePath(
                QStringLiteral("certs/%1.0").arg(QString::fromLatin1(hash.readAll().trimmed()))));
    }
    // Empty when the program can run with them, else why not.
    QString check() {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("sh"),
                {testScript("private_etc.sh"), dir_.path(), QStringLiteral("getent"),
                 QStringLiteral("hosts"), QStringLiteral("dav.example.jp")});
        p.waitForFinished(20000);
        const QString out = QString::fromUtf8(p.readAll());
        if (p.exitCode() != 0 || !out.startsWith(QStringLiteral("127.0.0.1")))
            return QStringLiteral("no private mount namespace here (unshare --user --mount): ") +
                   out;
        return {};
    }
    KojinRun kojin(const QString& dir, const QStringList& args, const QString& input) {
        return runKojin(dir, args, input, httpsEnvironment(dir), nullptr,
                        {QStringLiteral("sh"), testScript("private_etc.sh"), dir_.path()});
    }

  private:
    QTemporaryDir dir_;
};

class HttpsSync : public SyncTest {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The test's authority trusted by this process, as if it were in the system's store.
    static void trustTestAuthority(bool trusted);
    static QString certificate(const char* file) {
        return certificates_->filePath(QLatin1String(file));
    }
    static QString password() { return RadicaleServer::password() + u'\n'; }

    static inline QTemporaryDir* certificates_ = nullptr;
    static inline QSslConfiguration* system_ = nullptr;
    // Its certificate names dav.example.jp only.
    static inline RadicaleServer* other_ = nullptr;
};

void HttpsSync::SetUpTestSuite() {
    certificates_ = new QTemporaryDir;
    system_ = new QSslConfiguration(QSslConfiguration::defaultConfiguration());
    unavailable_ = makeCertificates(
        certificates_->path(),
        {QStringLiteral("DNS:localhost,IP:127.0.0.1"), QStringLiteral("DNS:dav.example.jp")});
    if (!unavailable_.isEmpty()) return;
    trustTestAuthority(true);
    server_ = new RadicaleServer;
    server_->useTls(certificate("server-1.pem"), certificate("server-1.key"));
    unavailable_ = server_->start();
    other_ = new RadicaleServer;
    other_->useTls(certificate("server-2.pem"), certificate("server-2.key"));
    if (unavailable_.isEmpty()) unavailable_ = other_->start();
}

void HttpsSync::TearDownTestSuite() {
    delete other_;
    other_ = nullptr;
    SyncTest::TearDownTestSuite();
    QSslConfiguration::setDefaultConfiguration(*system_);
    delete system_;
    delete certificates_;
}

void HttpsSync::trustTestAuthority(bool trusted) {
    QSslConfiguration c = *system_;
    if (trusted) c.addCaCertificates(QSslCertificate::fromPath(certificate("ca.pem")));
    QSslConfiguration::setDefaultConfiguration(c);
}

QString syncFailure(Folder& folder) {
    try {
        folder.sync();
    } catch (const SyncError& e) {
        return e.reason();
    }
    return QStringLiteral("(synced)");
}

QString refusedBecause(int port, const QString& problem) {
    return QStringLiteral(
               "127.0.0.1:%1 の証明書を受け入れられないため、何も送らずに接続を"
               "やめました。%2")
        .arg(port)
        .arg(problem);
}

TEST_F(HttpsSync, AServerTheSystemDoesNotTrustIsRefusedBeforeThePasswordIsSent) {
    Folder here;
    here.put(QStringLiteral("山田 花子"), QStringLiteral("03-1111-2222"), QStringLiteral("メモ"));
    here.account(book_);
    phonePut(QStringLiteral("phone-1.vcf"),
             phoneCard(QStringLiteral("phone-1"), QStringLiteral("佐藤 次郎"),
                       QStringLiteral("090-0000-0000"), QString()));
    const Entries before = here.entries();
    const QString logBefore = server_->log();

    trustTestAuthority(false);
    const QString reason = syncFailure(here);
    trustTestAuthority(true);
    EXPECT_EQ(reason, refusedBecause(server_->port(),
                                     QStringLiteral("このコンピューターが信頼する認証局の証明書で"
                                                    "はありません（発行者: Kojin test CA）")));
    const QString log = logWithMore(*server_, QStringLiteral("handshake"),
                                    logBefore.count(QStringLiteral("handshake")));
    EXPECT_GT(log.count(QStringLiteral("handshake")), logBefore.count(QStringLiteral("handshake")))
        << "the server saw the handshake fail:\n"
        << log.toStdString();
    EXPECT_EQ(requestsIn(log), requestsIn(logBefore)) << "no request, so no password, was sent";
    EXPECT_EQ(here.entries(), before);
    EXPECT_EQ(serverEntries().size(), 1u);

    // Nothing was recorded either: trusted, it is the first sync, both ways.
    const SyncSummary first = here.sync();
    EXPECT_EQ(first.addedHere, QStringList{QStringLiteral("佐藤 次郎")});
    EXPECT_EQ(first.addedThere, QStringList{QStringLiteral("山田 花子")});

    // The command line as the user reads it; the program trusts the system's store only.
    const qsizetype requests = requestsIn(server_->log());
    const KojinRun r =
        runKojin(here.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")},
                 password(), httpsEnvironment(here.dir()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, QStringLiteral("kojin: 同期できませんでした: ") + reason + u'\n');
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(requestsIn(server_->log()), requests);
}

// Each problem in the user's words, once, with what the certificate says.
TEST_F(HttpsSync, EachCertificateProblemIsNamed) {
    const QSslCertificate c = QSslCertificate::fromPath(certificate("server-1.pem")).value(0);
    ASSERT_FALSE(c.isNull());
    const QString until = c.expiryDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    const QString from = c.effectiveDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    const QString untrusted = QStringLiteral(
        "このコンピューターが信頼する認証局の証明書ではありません（発行者: Kojin test CA）");
    const struct {
        QList<QSslError::SslError> errors;
        QString problems;
    } cases[] = {
        {{QSslError::CertificateExpired},
         QStringLiteral("証明書の有効期限が切れています（%1まで）").arg(until)},
        {{QSslError::CertificateNotYetValid},
         QStringLiteral("証明書はまだ有効になっていません（%1から）").arg(from)},
        {{QSslError::CertificateRevoked}, QStringLiteral("証明書は取り消されています")},
        {{QSslError::SelfSignedCertificate}, untrusted},
        // One reason for the several ways of saying "not trusted".
        {{QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToVerifyFirstCertificate},
         untrusted},
        {{QSslError::UnableToGetLocalIssuerCertificate, QSslError::HostNameMismatch},
         untrusted +
             QStringLiteral(
                 "。証明書は別の名前のサーバーのものです（証明書の名前: localhost、127.0.0.1）")},
        {{}, QStringLiteral("暗号化した接続ができませんでした")},
    };
    const QUrl url(QStringLiteral("https://dav.example.jp/"));
    for (const auto& k : cases) {
        QList<QSslError> errors;
        for (QSslError::SslError e : k.errors) errors.append(QSslError(e, c));
        EXPECT_EQ(DavClient::certificateRefusal(url, errors),
                  QStringLiteral("dav.example.jp の証明書を受け入れられないため、何も送らずに接続を"
                                 "やめました。") +
                      k.problems);
    }
}

// The names of the certificate are checked: by address (IP:127.0.0.1) and by name.
TEST_F(HttpsSync, TrustedTheSyncRunsBothWays) {
    Folder a, b;
    QUrl byName = book_;
    byName.setHost(QStringLiteral("localhost"));
    a.account(book_);
    b.account(byName);
    a.put(QStringLiteral("山田 花子"), QStringLiteral("03-1111-2222"),
          QStringLiteral("一行目\r\n二行目"));
    a.put(QStringLiteral("佐藤 次郎"), QStringLiteral("090-0000-0000"), QString());
    phonePut(QStringLiteral("phone-1.vcf"),
             phoneCard(QStringLiteral("phone-1"), QStringLiteral("鈴木 一郎"),
                       QStringLiteral("080-2222-3333"), QString(),
                       QStringLiteral("EMAIL:ichiro@example.jp\r\n")));
    const qsizetype requests = requestsIn(server_->log());
    a.sync();
    b.sync();
    EXPECT_EQ(b.entries().size(), 3u);
    b.put(QStringLiteral("山田 花子"), QStringLiteral("03-9999-0000"),
          QStringLiteral("一行目\r\n二行目"));
    b.remove(QStringLiteral("佐藤 次郎"));
    b.sync();
    a.sync();
    const Entries both = {
        {QStringLiteral("山田 花子"),
         {QStringLiteral("03-9999-0000"), QStringLiteral("一行目\r\n二行目")}},
        {QStringLiteral("鈴木 一郎"), {QStringLiteral("080-2222-3333"), QString()}},
    };
    EXPECT_EQ(a.entries(), both);
    EXPECT_EQ(b.entries(), both);
    EXPECT_EQ(serverEntries(), both);
    EXPECT_TRUE(serverCards()
                    .value(QStringLiteral("鈴木 一郎"))
                    .contains(QStringLiteral("EMAIL:ichiro@example.jp")));
    EXPECT_GT(requestsIn(server_->log()), requests) << "the log shows what was sent";
}

TEST_F(HttpsSync, ACertificateForAnotherNameIsRefused) {
    Folder here;
    here.put(QStringLiteral("山田 花子"), QStringLiteral("03-1111-2222"), QString());
    here.account(other_->root().resolved(QUrl(QStringLiteral("/tanaka/book/"))));
    const qsizetype requests = requestsIn(other_->log());
    EXPECT_EQ(
        syncFailure(here),
        refusedBecause(other_->port(), QStringLiteral("証明書は別の名前のサーバーのもの"
                                                      "です（証明書の名前: dav.example.jp）")));
    EXPECT_EQ(requestsIn(other_->log()), requests);
    EXPECT_EQ(here.entries().size(), 1u);
}

// How a user trusts the authority of a server of their own: the system's store
// (update-ca-certificates); here one that stands in for it, for the program alone.
TEST_F(HttpsSync, AnAuthorityInTheSystemStoreIsTrusted) {
    PrivateEtc etc(QStringLiteral("127.0.0.1 dav.example.jp"), certificate("ca.pem"));
    if (const QString why = etc.check(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    Folder here;
    here.put(QStringLiteral("山田 花子"), QStringLiteral("03-1111-2222"), QString());
    const QString server = QStringLiteral("https://dav.example.jp:%1/").arg(other_->port());
    KojinRun r = etc.kojin(here.dir(),
                           {QStringLiteral("--sync-account"), server, RadicaleServer::user(),
                            QStringLiteral("--password-stdin")},
                           password());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = etc.kojin(here.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")},
                  password());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("サーバーに追加: 1件\n    山田 花子\n")))
        << r.out.toStdString();
    here.enter();
    Connection db = Connection::open(DB_CONNECT);
    const QUrl book(readSyncAccount(db)->book);
    EXPECT_EQ(book.host(), QStringLiteral("dav.example.jp"));
    EXPECT_EQ(QDir(other_->folderOf(book)).entryList({QStringLiteral("*.vcf")}).size(), 1);
}

// Not even a connection where the password would travel in the clear.
TEST_F(HttpsSync, PlainHttpToAnotherHostIsNotEvenConnected) {
    PrivateEtc etc(QStringLiteral("127.0.0.1 dav.example.jp"), certificate("ca.pem"));
    if (const QString why = etc.check(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://dav.example.jp:%1/").arg(listener.serverPort());
    const QString refused = QStringLiteral(
        "kojin: 同期できませんでした: http:// はこのコンピューター内のサーバーにだけ使えます。"
        "https:// で指定してください: ");
    Folder here;
    KojinRun r = etc.kojin(here.dir(),
                           {QStringLiteral("--sync-account"), url, RadicaleServer::user(),
                            QStringLiteral("--password-stdin")},
                           password());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, refused + url + u'\n');
    // An account another writer of the data file recorded is refused the same way.
    here.account(QUrl(url + QStringLiteral("tanaka/book/")));
    r = etc.kojin(here.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")},
                  password());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, refused + url + QStringLiteral("tanaka/book/\n"));
    EXPECT_FALSE(listener.hasPendingConnections() || listener.waitForNewConnection(200));
}

}  // namespace
}  // namespace adr::test
