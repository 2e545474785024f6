#include "store/list/first_list_read.h"

#include <sys/stat.h>

#include <QFile>
#include <memory>
#include <thread>
#include <utility>

#include "store/file_names.h"
#include "store/list/table_pages.h"
#include "store/schema.h"

namespace adr {

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

struct Pending {
    QString connectString, table;
    std::int64_t headRows = 0;
    std::optional<FirstListRead> read;
    // The file read, so that one put in its place since is not taken for it.
    QString path;
    std::optional<FileIdentity> identity;
    std::thread thread;
    ~Pending() {
        if (thread.joinable()) thread.join();
    }
};

// Touched by the main thread only; the reading thread fills its own `read`.
std::unique_ptr<Pending> pending;

std::optional<FirstListRead> readFirst(Pending& p) {
    const QString& table = p.table;
    try {
        const auto path = findInWorkingDir(dataSource(p.connectString));
        if (!path) return std::nullopt;
        p.path = *path;
        p.identity = identityOf(p.path);
        FirstListRead r;
        // A locked file is left to the main thread, whose waits show on the screen.
        r.connection = Connection::openWithoutWaits(p.connectString);
        Connection& c = r.connection;
        c.execute(QStringLiteral("BEGIN"));
        try {
            r.dataVersion = c.dataVersion();
            const QString t = ident(table);
            // From the index's pages, which reads a leaf no further than its
            // header: 12-16 ms of a core at a million rows, the statement 21-24.
            if (const std::optional<std::int64_t> fromPages = countFromIndexPages(c, table)) {
                r.count = *fromPages;
            } else {
                ResultSet count =
                    c.query(QStringLiteral("SELECT COUNT(*) AS CNT FROM %1 ;").arg(t));
                if (count.next()) r.count = count.int64(0);
            }
            // The unique index on 名前 covers this: an index scan, no sorting.
            ResultSet rows = c.query(QStringLiteral("SELECT rowid FROM %1 ORDER BY 名前 LIMIT %2 ;")
                                         .arg(t)
                                         .arg(p.headRows));
            while (rows.next()) r.head.push_back(rows.int64(0));
            rows.close();
            c.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            c.rollback();
            throw;
        }
        // Renamed over between the look and the open: the read may be of either.
        if (!p.identity || c.file() != p.path || identityOf(p.path) != p.identity)
            return std::nullopt;
        c.waitForLocks();
        return r;
    } catch (const DbError&) {
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

void beginFirstListRead(const QString& connectString, const QString& table, std::int64_t headRows) {
    dropFirstListRead();
    auto p = std::make_unique<Pending>();
    p->connectString = connectString;
    p->table = table;
    p->headRows = headRows;
    Pending* raw = p.get();
    p->thread = std::thread([raw] { raw->read = readFirst(*raw); });
    pending = std::move(p);
}

std::optional<FirstListRead> takeFirstListRead(const QString& connectString, const QString& table,
                                               std::int64_t headRows) {
    if (!pending) return std::nullopt;
    std::unique_ptr<Pending> p = std::move(pending);
    if (p->thread.joinable()) p->thread.join();
    if (p->connectString != connectString || p->table != table || p->headRows != headRows)
        return std::nullopt;
    // The start may have put another file in its place (a conversion, a take-over).
    if (p->read && identityOf(p->path) != p->identity) return std::nullopt;
    return std::move(p->read);
}

void dropFirstListRead() { pending.reset(); }

}  // namespace adr
