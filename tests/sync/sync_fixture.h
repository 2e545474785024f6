#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "sync/sync_engine.h"

namespace adr::test {

// A Radicale server of its own on a free loopback port, with a temporary
// storage folder and one htpasswd user whose password is not ASCII.
class RadicaleServer {
  public:
    // Empty when it runs, else why it cannot.
    QString start();
    ~RadicaleServer();
    QUrl root() const;
    int port() const { return port_; }
    static QString user() { return QStringLiteral("tanaka"); }
    static QString password() { return QStringLiteral("pässwörd・日本語"); }
    // The folder Radicale keeps `book`'s cards in.
    QString folderOf(const QUrl& book) const;
    // Before start(): serve https (root() says so) with this certificate and key.
    void useTls(const QString& certificate, const QString& key);
    // What Radicale logged so far: every request, at info level.
    QString log() const;

  private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QStringList tlsArguments_;
};

// Plain HTTP as a phone writes to the server.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray etag;
};
HttpAnswer http(const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
                const QList<QPair<QByteArray, QByteArray>>& headers = {});

// Between the program and the server: passes requests on, one connection each,
// and does the fault it is told once.
class FaultProxy : public QObject {
  public:
    // Truncate: a sync-collection REPORT is answered with the first half of the
    // server's listing, a 507 on the book and the token the client sent, as a
    // server that cuts long answers does (RFC 6578 3.6); TruncateForever: every one.
    enum class Fault {
        None,
        LoseAnswer,
        CutBody,
        ServerError,
        ErrorPropstat,
        GoAway,
        Truncate,
        TruncateForever
    };
    explicit FaultProxy(int upstreamPort);
    int port() const { return server_.serverPort(); }
    // The next request with this verb gets the fault (GoAway: it and all after it).
    // `after` such requests pass first.
    void arm(Fault fault, const QByteArray& verb, int after = 0) {
        fault_ = fault;
        verb_ = verb;
        after_ = after;
    }
    // Runs before the next request with `verb` is passed on.
    void before(const QByteArray& verb, std::function<void()> action) {
        beforeVerb_ = verb;
        beforeAction_ = std::move(action);
    }
    int faultsDone = 0;
    int syncCollections = 0;  // sync-collection REPORTs seen

  private:
    void serve(class QTcpSocket* client);
    QTcpServer server_;
    int upstream_;
    Fault fault_ = Fault::None;
    QByteArray verb_;
    int after_ = 0;
    QByteArray beforeVerb_;
    std::function<void()> beforeAction_;
};

struct Shown {
    QString phone, memo;
    bool operator==(const Shown&) const = default;
};
using Entries = std::map<QString, Shown>;
void PrintTo(const Shown& s, std::ostream* os);
}  // namespace adr::test
QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os);
QT_END_NAMESPACE
namespace adr::test {

// One data folder with its own data file.
class Folder {
  public:
    Folder();
    // Enters the folder: the data file functions work on its file.
    void enter();
    void account(const QUrl& book);
    SyncSummary sync(const QUrl& via = {}, bool allowMassDelete = false);
    Entries entries();
    // Writes as any other program could: plain SQL on the file.
    void sql(const QString& statement, const QVariantList& params = {});
    void put(const QString& name, const QString& phone, const QString& memo);
    void remove(const QString& name);
    // The two ways an entry is renamed here: by SQL as the sqlite3 shell does,
    // or as the entry screen does (stored under the new name, the old deleted).
    void rename(const QString& from, const QString& to, bool bySql);
    QString dir() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

// Each test gets a new address book on the one server of the test program.
class SyncTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The cards of the book as the server stores them: FN -> card text.
    QMap<QString, QString> serverCards();
    // Writes a card as a phone would; returns its URL.
    QUrl phonePut(const QString& file, const QByteArray& card, const QByteArray& ifMatch = {});
    QUrl cardUrl(const QString& file) const;
    QUrl via(const FaultProxy& proxy) const;
    // A new empty address book of the test user.
    QUrl makeBook();
    Entries serverEntries();

    static inline RadicaleServer* server_ = nullptr;
    static inline QString unavailable_;
    QUrl book_;
    QString oldCwd_;
};

// A card as a phone writes it.
QByteArray phoneCard(const QString& uid, const QString& fn, const QString& tel, const QString& note,
                     const QString& more = {});

}  // namespace adr::test

namespace adr::test {

// One run of the built program.
struct KojinRun {
    int status = -1;  // -1 when it crashed or did not end within a minute
    QString out, err;
};

// Runs the program in `dir` with `input` on its standard input, in `env`. The
// test's event loop keeps running meanwhile (a proxy of the test answers);
// `pid`, where given, holds the process id while it runs. `under`: a command
// that runs the program (its path and arguments added), for one of its own.
KojinRun runKojin(const QString& dir, const QStringList& args, const QString& input,
                  const QProcessEnvironment& env, qint64* pid = nullptr,
                  const QStringList& under = {});

// The environment of a program run as if by a user whose home is `home`: its
// XDG folders under it, no display and no session bus.
QProcessEnvironment isolatedEnvironment(const QString& home);

}  // namespace adr::test
