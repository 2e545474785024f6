// Two-way sync with a CardDAV server at 10,000 entries: a first sync up, a
// first sync down, a sync with one change on each side, and one with nothing
// changed. Prints the median of each and the peak resident memory.
//   sync_bench MODE BOOK-BASE-URL USER [entries] [runs]   (password on standard input)
//   MODE: up | down | steady
// bench/sync_bench.sh starts a Radicale server, runs every mode in a fresh
// process and runs vdirsyncer beside it.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/globals.h"
#include "bench_common.h"
#include "store/connection.h"
#include "store/open_database.h"
#include "store/sync/sync_tables.h"
#include "sync/carddav_book.h"
#include "sync/dav_client.h"
#include "sync/sync_engine.h"
#include "sync/sync_error.h"

using namespace adr;

namespace {

// Filled in by main before any request; raw() and syncWith() both log in with them.
QString user, password;

// Adds user and system time of all threads in this process, in milliseconds: 2 s and 500000 µs
// give 2500.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}
// Overwritten by each syncWith(), so it has to be read before the next sync.
double lastCpuMs = 0;  // this process's share of the last sync; the rest is the server

// Linux gives this in KiB. It is a high-water mark that never falls, so a reading also covers
// whatever ran earlier in the process; hence the separate "before" figure.
long peakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Sends one request and waits for it in a local event loop, so callers can treat it as an ordinary
// blocking call. Returns the HTTP status, or 0 when no response arrived.
int raw(const QByteArray& verb, const QUrl& url, const QByteArray& body,
        const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    // Created on the first call, once the application object exists, and shared by later calls.
    static QNetworkAccessManager net;
    QNetworkRequest q(url);
    q.setRawHeader("Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64());
    for (const auto& h : headers) q.setRawHeader(h.first, h.second);
    QNetworkReply* r = net.sendCustomRequest(q, verb, body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r->deleteLater();
    return status;
}

// A random name gives each run an empty book. The base path must end in a slash, or its last
// segment is replaced: "/user/" leads to "/user/ID/", but "/user" to "/ID/".
QUrl newBook(const QUrl& base) {
    const QUrl book =
        base.resolved(QUrl(QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/'));
    // A plain MKCOL makes an ordinary collection; the body asks for an address book as well.
    raw("MKCOL", book,
        "<?xml version=\"1.0\"?><d:mkcol xmlns:d=\"DAV:\" "
        "xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop><d:resourcetype>"
        "<d:collection/><c:addressbook/></d:resourcetype></d:prop></d:set></d:mkcol>");
    return book;
}

// A folder with its own data file, entered.
struct Folder {
    QTemporaryDir dir;
    // Clears the table before filling it, so it holds exactly `entries` rows, and none for 0.
    // Numbers are padded to five digits: entry 7 is named "利用者 00007 さん".
    explicit Folder(int entries) {
        QDir::setCurrent(dir.path());
        initGlobals();
        createDatabaseFile(DB_FILE, [entries](Connection& db) {
            db.execute(QStringLiteral("DELETE FROM 個人2"));
            for (int i = 0; i < entries; ++i)
                db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                           {QStringLiteral("利用者 %1 さん").arg(i, 5, 10, QLatin1Char('0')),
                            QStringLiteral("090-%1").arg(i),
                            QStringLiteral("一行目\r\n二行目 %1").arg(i)});
        });
    }
    // The current directory and the globals belong to the whole process, and constructing a Folder
    // switches both to it. With two folders alive, this must be called before opening a
    // connection, or the other folder's data is used.
    void enter() {
        QDir::setCurrent(dir.path());
        initGlobals();
    }
};

// Syncs the folder's data with the book and returns the summary. The time goes to `elapsedMs` and
// the CPU share to lastCpuMs.
SyncSummary syncWith(Folder& f, const QUrl& book, double& elapsedMs) {
    f.enter();
    Connection db = Connection::open(DB_CONNECT);
    // Only a folder without an account gets one, so its first call is a first sync and later calls
    // carry on from the stored state.
    if (!readSyncAccount(db))
        writeSyncAccount(db, SyncAccount{book.toString(), user, book.toString(), {}, {}});
    // Declared before the book built on it, so it is destroyed after it.
    DavClient client(user, password);
    CardDavBook b(client, book);
    QElapsedTimer t;
    // Opening the file and preparing the account are finished by now and stay out of both figures.
    const double cpu = cpuMs();
    t.start();
    SyncSummary s = runSync(db, b, SyncOptions{});
    elapsedMs = ms(t);
    lastCpuMs = cpuMs() - cpu;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: sync_bench up|down|steady BOOK-BASE-URL USER [entries] [runs]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QUrl base(QString::fromLocal8Bit(argv[2]));
    user = QString::fromLocal8Bit(argv[3]);
    const int entries = argc > 4 ? std::atoi(argv[4]) : 10000;
    const int runs = argc > 5 ? std::atoi(argv[5]) : 7;
    std::string line;
    // Takes one line without its newline; with no input the password is empty.
    std::getline(std::cin, line);
    password = QString::fromStdString(line);
    try {
        double elapsed = 0;
        if (mode == QLatin1String("up")) {
            Folder f(entries);
            // Read after the data file is filled, so that work already counts in the "before"
            // figure.
            const long before = peakRssKiB();
            // The book is created before syncWith() starts its timer, so the request for it is not
            // part of the result.
            const QUrl book = newBook(base);
            const SyncSummary s = syncWith(f, book, elapsed);
            std::printf(
                "first sync up: %d entries, %lld cards sent, %.0f ms, this process's CPU "
                "%.0f ms, peak RSS %ld MiB (%ld MiB before)\n",
                entries, static_cast<long long>(s.addedThere.size()), elapsed, lastCpuMs,
                peakRssKiB() / 1024, before / 1024);
            // Not timed: the next run finds the server as this one did, not
            // holding every earlier run's cards as well.
            raw("DELETE", book, {});
        } else if (mode == QLatin1String("down")) {
            // argv[2] is a book that already holds the cards.
            Folder f(0);
            // The local table is empty, so every card in the book has to come down.
            const long before = peakRssKiB();
            const SyncSummary s = syncWith(f, base, elapsed);
            std::printf(
                "first sync down: %lld cards, %.0f ms, this process's CPU %.0f ms, peak "
                "RSS %ld MiB (%ld MiB before)\n",
                static_cast<long long>(s.addedHere.size()), elapsed, lastCpuMs, peakRssKiB() / 1024,
                before / 1024);
        } else {
            // Any mode other than up and down ends here. The first sync of each folder only brings
            // it level with the book; those times are not recorded.
            Folder f(0);
            syncWith(f, base, elapsed);
            Folder other(0);  // another client of the same book
            syncWith(other, base, elapsed);
            std::vector<double> none, one, noneCpu, oneCpu;
            for (int r = 0; r < runs; ++r) {
                // Nothing is changed between these rounds, so they show the cost of finding that
                // out.
                syncWith(f, base, elapsed);
                none.push_back(elapsed);
                noneCpu.push_back(lastCpuMs);
            }
            for (int r = 0; r < runs; ++r) {
                // One entry changed here, one card changed on the server by another client
                // (names as bench/sync_bench.sh writes the book's cards).
                f.enter();
                {
                    Connection db = Connection::open(DB_CONNECT);
                    // The round number is part of the text, so the content differs each time;
                    // repeating the same text would leave nothing to sync.
                    db.execute(QStringLiteral("UPDATE 個人2 SET 内容 = ? WHERE 名前 = ?"),
                               {QStringLiteral("こちらで %1").arg(r),
                                QStringLiteral("電話 %1 さん").arg(1, 5, 10, QLatin1Char('0'))});
                }
                other.enter();
                {
                    Connection db = Connection::open(DB_CONNECT);
                    // The other client edits entry 00002 while this one edits 00001, so the two
                    // changes never meet in one card.
                    db.execute(QStringLiteral("UPDATE 個人2 SET 内容 = ? WHERE 名前 = ?"),
                               {QStringLiteral("向こうで %1").arg(r),
                                QStringLiteral("電話 %1 さん").arg(2, 5, 10, QLatin1Char('0'))});
                }
                // The other client must go first to put its change on the server. The next sync
                // then sends 00001 and fetches 00002, one change each way. Its own time is
                // overwritten by that second call, which is the one recorded.
                syncWith(other, base, elapsed);
                const SyncSummary s = syncWith(f, base, elapsed);
                // A different count is reported, but the round still enters the figures.
                if (s.changedThere.size() != 1 || s.changedHere.size() != 1)
                    std::fprintf(stderr, "unexpected: %lld up, %lld down\n",
                                 static_cast<long long>(s.changedThere.size()),
                                 static_cast<long long>(s.changedHere.size()));
                one.push_back(elapsed);
                oneCpu.push_back(lastCpuMs);
            }
            std::printf(
                "nothing changed: median %.1f ms, p95 %.1f ms, this process's CPU %.1f ms "
                "(%d runs)\n",
                stats(none).median, stats(none).p95, stats(noneCpu).median, runs);
            std::printf(
                "one change each side: median %.1f ms, p95 %.1f ms, this process's CPU "
                "%.1f ms (%d runs)\n",
                stats(one).median, stats(one).p95, stats(oneCpu).median, runs);
        }
    } catch (const SyncError& e) {
        // By now the folders have been destroyed and their temporary files removed. A failed run
        // exits with 1, wrong usage with 2.
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.reason()));
        return 1;
    } catch (const DbError& e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.reason()));
        return 1;
    } catch (...) {
        std::fprintf(stderr, "failed\n");
        return 1;
    }
    return 0;
}
