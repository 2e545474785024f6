/*
 * Gives the sync tests a real CardDAV server on this machine and both sides of a sync to work on.
 * SyncTest shares one server over a suite and makes a new book for each test; Folder is one data
 * directory that can be edited by SQL and synced in-process, while http and phonePut act as
 * another client. To inject a fault, a test swaps the proxy's port into the book URL through via,
 * and FaultProxy then passes requests on or spoils the chosen one. The last two helpers run the
 * program itself in an environment of its own.
 */
#include "sync_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include "base/globals.h"
#include "build_paths.h"
#include "store/connection.h"
#include "store/open_database.h"
#include "store/person_batch.h"
#include "store/person_store.h"
#include "store/sync/sync_tables.h"
#include "sync/carddav_book.h"
#include "sync/dav_client.h"
#include "sync/sync_card.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it must be in QString's own namespace;
// these macros open it when Qt was built with one and are empty otherwise.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace adr::test {

void PrintTo(const Shown& s, std::ostream* os) {
    *os << "{" << s.phone.toStdString() << " | " << s.memo.toStdString() << "}";
}

namespace {

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

// Returns an empty string once the server is ready, otherwise the reason, which SetUp prints when
// it skips the tests.
QString RadicaleServer::start() {
    const QString radicale = QStandardPaths::findExecutable(QStringLiteral("radicale"));
    const QString htpasswd = QStandardPaths::findExecutable(QStringLiteral("htpasswd"));
    if (radicale.isEmpty() || htpasswd.isEmpty())
        return QStringLiteral(
            "radicale or htpasswd is not installed (scripts/setup.sh installs them)");
    if (!dir_.isValid()) return QStringLiteral("no temporary folder");
    // The MD5 hash asked for with -m has to agree with htpasswd_encryption in the configuration
    // below.
    QProcess pw;
    // The password goes on standard input, never as an argument.
    pw.start(htpasswd, {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("-m"),
                        dir_.filePath(QStringLiteral("users")), user()});
    pw.waitForStarted();
    pw.write(password().toUtf8());
    pw.closeWriteChannel();
    if (!pw.waitForFinished(10000) || pw.exitCode() != 0)
        return QStringLiteral("htpasswd failed: ") + QString::fromUtf8(pw.readAllStandardError());
    // The free port may be taken by another test program before Radicale binds
    // it: then it says so and ends, and it is started again on another. Only its
    // own "ready" line tells that the port is its own and not another listener's.
    QString why;
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freePort();
        QFile conf(dir_.filePath(QStringLiteral("config")));
        conf.open(QIODevice::WriteOnly);
        // Written anew for each attempt because the port changes. With owner_only a user reaches
        // just the collections under their own name, so makeBook puts the books there. The log
        // level must let the ready line through.
        conf.write(
            QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n"
                           "[auth]\ntype = htpasswd\nhtpasswd_filename = %2\n"
                           "htpasswd_encryption = md5\n"
                           "[storage]\nfilesystem_folder = %3\n"
                           "[rights]\ntype = owner_only\n[web]\ntype = none\n"
                           "[logging]\nlevel = info\n")
                .arg(port_)
                .arg(dir_.filePath(QStringLiteral("users")), dir_.filePath(QStringLiteral("col")))
                .toUtf8());
        conf.close();
        QFile::remove(dir_.filePath(QStringLiteral("log")));
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(dir_.filePath(QStringLiteral("log")));
        process_.start(radicale,
                       QStringList{QStringLiteral("-C"), conf.fileName()} + tlsArguments_);
        if (!process_.waitForStarted(10000)) return QStringLiteral("radicale did not start");
        QDeadlineTimer deadline(20000);
        // The ready line, the end of the process or the deadline stops the wait; the check after
        // it accepts only a process still running in time.
        while (!log().contains(QStringLiteral("Radicale server ready")) &&
               process_.state() != QProcess::NotRunning && !deadline.hasExpired())
            QThread::msleep(20);
        if (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) return {};
        why = log();
        process_.kill();
        process_.waitForFinished(2000);
        if (!why.contains(QStringLiteral("Address already in use"))) break;
    }
    return QStringLiteral("radicale did not start on a free port: ") + why;
}

RadicaleServer::~RadicaleServer() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(2000);
}

QUrl RadicaleServer::root() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(tlsArguments_.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
                    .arg(port_));
}

// Must come before start(), which passes these arguments on; root() also takes https from the list
// not being empty.
void RadicaleServer::useTls(const QString& certificate, const QString& key) {
    tlsArguments_ = {QStringLiteral("--server-ssl"),         QStringLiteral("True"),
                     QStringLiteral("--server-certificate"), certificate,
                     QStringLiteral("--server-key"),         key,
                     QStringLiteral("--logging-level"),      QStringLiteral("info")};
}

QString RadicaleServer::log() const {
    QFile file(dir_.filePath(QStringLiteral("log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Maps a book URL to the server's folder on disk: the path /u/b/ becomes col/collection-root/u/b/.
// Decoded, because folder names hold the characters themselves and not percent escapes.
QString RadicaleServer::folderOf(const QUrl& book) const {
    return dir_.filePath(QStringLiteral("col/collection-root") + book.path(QUrl::FullyDecoded));
}

// Sends one request and waits for it in a local event loop. Status 0 means that no HTTP answer
// came.
HttpAnswer http(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                const QList<QPair<QByteArray, QByteArray>>& headers) {
    static QNetworkAccessManager net;
    QNetworkRequest q(url);
    q.setRawHeader(
        "Authorization",
        "Basic " +
            (RadicaleServer::user() + u':' + RadicaleServer::password()).toUtf8().toBase64());
    for (const auto& h : headers) q.setRawHeader(h.first, h.second);
    QNetworkReply* r = net.sendCustomRequest(q, verb, body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished will not signal again, and the loop would never end.
    if (!r->isFinished()) loop.exec();
    HttpAnswer a{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(),
                 r->rawHeader("ETag")};
    r->deleteLater();
    return a;
}

// Connections are served in the thread that made the proxy, whenever its event loop turns. serve()
// runs as pieces of data arrive, not once for each request.
FaultProxy::FaultProxy(int upstreamPort) : upstream_(upstreamPort) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* c = server_.nextPendingConnection())
            connect(c, &QTcpSocket::readyRead, this, [this, c] { serve(c); });
    });
}

namespace {

// The first half of a multistatus listing, a 507 for the collection asked and,
// as the token to go on from, the one the request gave.
QByteArray truncatedListing(const QByteArray& body, const QByteArray& requestLine,
                            const QByteArray& request) {
    // The first group keeps the namespace prefix, which may be empty, so that \1 finds the closing
    // tag of the same element; \b keeps responsedescription out.
    static const QRegularExpression response(
        QStringLiteral("<(\\w+:|)response\\b.*?</\\1response>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression token(
        QStringLiteral("<(\\w+:|)sync-token>(.*?)</\\1sync-token>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(body);
    QStringList parts;
    QString prefix;
    qsizetype first = -1;
    for (auto it = response.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (first < 0) first = m.capturedStart();
        prefix = m.captured(1);
        parts << m.captured(0);
    }
    const QString sent = token.match(QString::fromUtf8(request)).captured(2);
    const QString path = QString::fromUtf8(requestLine.split(' ').value(1));
    const QString close = text.mid(text.lastIndexOf(QStringLiteral("</")));
    QString out = first < 0 ? text.left(text.lastIndexOf(QStringLiteral("</"))) : text.left(first);
    for (qsizetype i = 0; i < (parts.size() + 1) / 2; ++i) out += parts[i];
    // In WebDAV sync a 507 on the collection itself marks the listing as incomplete. The reused
    // prefix puts the new elements in the listing's namespace.
    out += QStringLiteral(
               "<%1response><%1href>%2</%1href><%1status>HTTP/1.1 507 Insufficient "
               "Storage</%1status></%1response><%1sync-token>%3</%1sync-token>")
               .arg(prefix, path, sent);
    return (out + close).toUtf8();
}

}  // namespace

// Collects one whole request, forwards it on a connection of its own and returns the answer,
// spoiled if a fault is due. An incomplete request waits for the next readyRead as a property of
// the socket, so that each connection has its own buffer.
void FaultProxy::serve(QTcpSocket* c) {
    QByteArray buf = c->property("buf").toByteArray() + c->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) {
        c->setProperty("buf", buf);
        return;
    }
    qsizetype length = 0;
    for (const QByteArray& h : buf.left(end).split('\n'))
        if (h.toLower().startsWith("content-length:")) length = h.mid(15).trimmed().toLongLong();
    // The 4 is the blank line: with the headers ending at 200 and a body of 50, the request is
    // complete at 254 bytes.
    if (buf.size() < end + 4 + length) {
        c->setProperty("buf", buf);
        return;
    }
    c->setProperty("buf", QByteArray());
    QList<QByteArray> head = buf.left(end).split('\n');
    const QByteArray verb = head.front().left(head.front().indexOf(' '));
    QByteArray request;
    // Plain bodies, so that a fault can be written into one.
    for (const QByteArray& h : head)
        if (!h.toLower().startsWith("connection:") && !h.toLower().startsWith("accept-encoding:"))
            request += h + '\n';
    // The last header line has no \r, as the cut was made before the blank line; the \r\n that
    // follows ends it in place of this \n.
    request.chop(1);
    // The server closes the connection after its answer, which is how the read loop below knows
    // the end.
    request += "\r\nConnection: close\r\n\r\n" + buf.mid(end + 4, length);

    // Runs before the request goes on, so the server changes between the client's decision and the
    // arrival of its request. Taken out first, so it runs once even if the action sends the same
    // verb through here.
    if (beforeAction_ && verb == beforeVerb_) {
        auto action = std::move(beforeAction_);
        beforeAction_ = nullptr;
        action();
    }
    if (request.contains("sync-collection")) ++syncCollections;
    const bool truncating = fault_ == Fault::Truncate || fault_ == Fault::TruncateForever;
    // Shortening applies to sync-collection requests alone; another request with the same verb
    // passes and does not use up after_.
    const bool applies = verb == verb_ && (!truncating || request.contains("sync-collection"));
    Fault fault = Fault::None;
    // after_ counts matching requests to let through: with 8, the ninth meets the fault.
    if (fault_ != Fault::None && applies && after_ > 0) {
        --after_;
    } else if (fault_ != Fault::None && applies) {
        fault = fault_;
        // These two stay armed and strike each later match too; the others strike once.
        if (fault != Fault::GoAway && fault != Fault::TruncateForever) fault_ = Fault::None;
        ++faultsDone;
    }
    // Dropped before the server is contacted, unlike LoseAnswer, where the request is forwarded
    // first.
    if (fault == Fault::GoAway) {
        c->abort();
        return;
    }
    QTcpSocket up;
    up.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(upstream_));
    up.waitForConnected(5000);
    up.write(request);
    up.waitForBytesWritten(5000);
    QByteArray response;
    while (up.state() == QAbstractSocket::ConnectedState && up.waitForReadyRead(10000))
        response += up.readAll();
    response += up.readAll();
    const qsizetype bodyAt = response.indexOf("\r\n\r\n") + 4;
    // Rebuilds the answer around a body, with a length that fits it; the server's own length would
    // be wrong after a change.
    const auto withBody = [&](const QByteArray& body) {
        QByteArray out;
        for (const QByteArray& h : response.left(bodyAt - 4).split('\n'))
            if (!h.toLower().startsWith("content-length:") &&
                !h.toLower().startsWith("connection:"))
                out += h + '\n';
        out.chop(1);
        return out + "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    };
    switch (fault) {
        case Fault::LoseAnswer:
            // Done on the server; the answer never arrives.
            c->abort();
            return;
        case Fault::CutBody: {
            const QByteArray whole = withBody(response.mid(bodyAt));
            // The headers promise the full length, but about half the body is sent before the
            // connection closes.
            c->write(whole.left(bodyAt + (whole.size() - bodyAt) / 2));
            c->waitForBytesWritten(5000);
            c->disconnectFromHost();
            return;
        }
        case Fault::ServerError:
            response =
                "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n";
            break;
        case Fault::ErrorPropstat: {
            QByteArray body = response.mid(bodyAt);
            // Fails the first property status inside the listing while the HTTP status of the
            // answer stays as it was; 15 is the length of the text replaced.
            body.replace(body.indexOf("HTTP/1.1 200 OK"), 15, "HTTP/1.1 500 Server Error");
            response = withBody(body);
            break;
        }
        case Fault::Truncate:
        case Fault::TruncateForever:
            response = withBody(truncatedListing(response.mid(bodyAt), head.front(), request));
            break;
        default: response = withBody(response.mid(bodyAt)); break;
    }
    c->write(response);
    c->disconnectFromHost();
}

Folder::Folder() {
    enter();
    createDatabaseFile(DB_FILE);
    // The starting rows would travel too; the tests say what is there.
    sql(QStringLiteral("DELETE FROM 個人2"));
}

// The current directory belongs to the whole process and a test may hold several Folders, so each
// method that opens the data file comes through here first.
void Folder::enter() {
    QDir::setCurrent(dir_.path());
    initGlobals();
}

void Folder::account(const QUrl& book) {
    enter();
    Connection db = Connection::open(DB_CONNECT);
    writeSyncAccount(db, SyncAccount{book.toString(), RadicaleServer::user(), book.toString(),
                                     QString(), QString()});
}

// Syncs within the test process. account() must have run, since the book URL comes from the stored
// row; via gives only its port, so a proxied sync works on the same account and paths as a direct
// one.
SyncSummary Folder::sync(const QUrl& via, bool allowMassDelete) {
    enter();
    Connection db = Connection::open(DB_CONNECT);
    QUrl url(readSyncAccount(db)->book);
    if (via.isValid()) url.setPort(via.port());
    DavClient client(RadicaleServer::user(), RadicaleServer::password());
    CardDavBook book(client, url);
    SyncOptions options;
    options.allowMassDelete = allowMassDelete;
    // Fixed, because the name of a conflict copy holds the date and the tests compare it.
    options.today = QDate(2026, 12, 20);
    return runSync(db, book, options);
}

Entries Folder::entries() {
    enter();
    Connection db = Connection::open(DB_CONNECT);
    PersonCursor cursor(db);
    Entries out;
    QString name, phone, memo;
    while (cursor.next(name, phone, memo)) out[name] = {phone, memo};
    return out;
}

void Folder::sql(const QString& statement, const QVariantList& params) {
    enter();
    Connection db = Connection::open(DB_CONNECT);
    db.execute(statement, params);
}

void Folder::put(const QString& name, const QString& phone, const QString& memo) {
    sql(QStringLiteral("INSERT OR REPLACE INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
        {name, phone, memo});
}

void Folder::remove(const QString& name) {
    sql(QStringLiteral("DELETE FROM 個人2 WHERE 名前 = ?"), {name});
}

// A rename by SQL changes the row in place; otherwise the new entry is committed before the old
// one is removed, so the data is in the table throughout.
void Folder::rename(const QString& from, const QString& to, bool bySql) {
    if (bySql) {
        sql(QStringLiteral("UPDATE 個人2 SET 名前 = ? WHERE 名前 = ?"), {to, from});
        return;
    }
    enter();
    const std::optional<PersonEntry> old = readPerson(from);
    ASSERT_TRUE(old);
    PersonWrite store;
    store.insert(to, old->phone, old->memo);
    store.commit();
    PersonWrite gone;
    gone.remove(from);
    gone.commit();
}

void SyncTest::SetUpTestSuite() {
    server_ = new RadicaleServer;
    unavailable_ = server_->start();
}

void SyncTest::TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
}

void SyncTest::SetUp() {
    // GTEST_SKIP returns here, so oldCwd_ stays empty and TearDown has nothing to restore.
    if (!unavailable_.isEmpty()) GTEST_SKIP() << unavailable_.toStdString();
    oldCwd_ = QDir::currentPath();
    book_ = makeBook();
}

// Folder objects change the current directory, which would otherwise carry over into the next
// test.
void SyncTest::TearDown() {
    if (!oldCwd_.isEmpty()) QDir::setCurrent(oldCwd_);
}

QUrl SyncTest::makeBook() {
    const QUrl book = server_->root().resolved(QUrl(QStringLiteral("/%1/%2/").arg(
        RadicaleServer::user(), QUuid::createUuid().toString(QUuid::WithoutBraces))));
    const HttpAnswer made =
        http("MKCOL", book,
             "<?xml version=\"1.0\"?><d:mkcol xmlns:d=\"DAV:\" "
             "xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop><d:resourcetype>"
             "<d:collection/><c:addressbook/></d:resourcetype></d:prop></d:set></d:mkcol>");
    EXPECT_EQ(made.status, 201);
    return book;
}

// Reads the server's files from disk, so the result does not depend on what a client's listing
// reports. Keyed by name, the map would hide a second card of the same name, hence the check.
QMap<QString, QString> SyncTest::serverCards() {
    QMap<QString, QString> cards;
    QDir folder(server_->folderOf(book_));
    for (const QString& f : folder.entryList({QStringLiteral("*.vcf")}, QDir::Files)) {
        QFile file(folder.filePath(f));
        file.open(QIODevice::ReadOnly);
        const QByteArray text = file.readAll();
        const auto card = readServerCard(text);
        EXPECT_TRUE(card) << f.toStdString();
        if (card) {
            EXPECT_FALSE(cards.contains(card->name))
                << "twice on the server: " << card->name.toStdString();
            cards.insert(card->name, QString::fromUtf8(text));
        }
    }
    return cards;
}

Entries SyncTest::serverEntries() {
    Entries out;
    for (const QString& text : serverCards()) {
        const auto card = readServerCard(text.toUtf8());
        out[card->name] = {card->phone, card->memo};
    }
    return out;
}

QUrl SyncTest::cardUrl(const QString& file) const { return book_.resolved(QUrl(file)); }

// Writes a card as another client would. An empty ifMatch overwrites without condition; an ETag
// limits the write to that version. 201 means created, 204 replaced.
QUrl SyncTest::phonePut(const QString& file, const QByteArray& card, const QByteArray& ifMatch) {
    const QUrl url = cardUrl(file);
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "text/vcard; charset=utf-8"}};
    if (!ifMatch.isEmpty()) headers.append({"If-Match", ifMatch});
    const HttpAnswer a = http("PUT", url, card, headers);
    EXPECT_TRUE(a.status == 201 || a.status == 204) << a.status;
    return url;
}

QUrl SyncTest::via(const FaultProxy& proxy) const {
    QUrl u = book_;
    u.setPort(proxy.port());
    return u;
}

// Values go in as given, so the caller escapes them, and more must be whole lines ending in \r\n.
// An empty tel or note leaves its line out.
QByteArray phoneCard(const QString& uid, const QString& fn, const QString& tel, const QString& note,
                     const QString& more) {
    QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\n").arg(uid, fn);
    if (!tel.isEmpty()) card += QStringLiteral("TEL;TYPE=CELL:%1\r\n").arg(tel);
    if (!note.isEmpty()) card += QStringLiteral("NOTE:%1\r\n").arg(note);
    card += more;
    card += QStringLiteral("END:VCARD\r\n");
    return card.toUtf8();
}

}  // namespace adr::test

namespace adr::test {

// Runs the program with the test's event loop turning, so a server or proxy in this thread can
// answer it. pid holds the process number just during that time. under is a command put in front:
// {w, -x} gives w -x program args.
KojinRun runKojin(const QString& dir, const QStringList& args, const QString& input,
                  const QProcessEnvironment& env, qint64* pid, const QStringList& under) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const QStringList command = under + QStringList{QStringLiteral(ADR_PROGRAM_PATH)} + args;
    p.start(command.front(), command.mid(1));
    if (!p.waitForStarted()) return {};
    if (pid) *pid = p.processId();
    p.write(input.toUtf8());
    p.closeWriteChannel();
    // A short run may have ended already; its signal is past, and the loop would wait for the
    // timer.
    if (p.state() != QProcess::NotRunning) loop.exec();
    if (pid) *pid = 0;
    KojinRun r;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.status = p.exitCode();
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Cuts the program off from the display, the session bus and the user's own settings by moving the
// home and XDG folders under home.
QProcessEnvironment isolatedEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QLatin1String(name));
    const QDir h(home);
    env.insert(QStringLiteral("HOME"), home);
    const struct {
        const char *name, *folder;
    } folders[] = {{"XDG_CONFIG_HOME", ".config"},
                   {"XDG_DATA_HOME", ".local/share"},
                   {"XDG_CACHE_HOME", ".cache"},
                   {"XDG_RUNTIME_DIR", "run"}};
    for (const auto& f : folders) {
        h.mkpath(QLatin1String(f.folder));
        env.insert(QLatin1String(f.name), h.filePath(QLatin1String(f.folder)));
    }
    QFile::setPermissions(h.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

}  // namespace adr::test
