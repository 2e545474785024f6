#include "store/list/first_list_read.h"

#include <memory>
#include <thread>

#include "store/schema.h"

namespace adr {

namespace {

struct Pending {
    QString connectString, table;
    std::int64_t headRows = 0;
    std::optional<FirstListRead> read;
    std::thread thread;
    ~Pending() {
        if (thread.joinable()) thread.join();
    }
};

// Touched by the main thread only; the reading thread fills its own `read`.
std::unique_ptr<Pending> pending;

std::optional<FirstListRead> readFirst(const QString& connectString, const QString& table,
                                       std::int64_t headRows) {
    try {
        FirstListRead r;
        // A locked file is left to the main thread, whose waits show on the screen.
        r.connection = Connection::openWithoutWaits(connectString);
        Connection& c = r.connection;
        c.execute(QStringLiteral("BEGIN"));
        try {
            r.dataVersion = c.dataVersion();
            const QString t = ident(table);
            {
                ResultSet count =
                    c.query(QStringLiteral("SELECT COUNT(*) AS CNT FROM %1 ;").arg(t));
                if (count.next()) r.count = count.int64(0);
            }
            // The unique index on 名前 covers this: an index scan, no sorting.
            ResultSet rows = c.query(QStringLiteral("SELECT rowid FROM %1 ORDER BY 名前 LIMIT %2 ;")
                                         .arg(t)
                                         .arg(headRows));
            while (rows.next()) r.head.push_back(rows.int64(0));
            rows.close();
            c.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            c.rollback();
            throw;
        }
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
    p->thread = std::thread(
        [raw] { raw->read = readFirst(raw->connectString, raw->table, raw->headRows); });
    pending = std::move(p);
}

std::optional<FirstListRead> takeFirstListRead(const QString& connectString, const QString& table,
                                               std::int64_t headRows) {
    if (!pending) return std::nullopt;
    std::unique_ptr<Pending> p = std::move(pending);
    if (p->thread.joinable()) p->thread.join();
    if (p->connectString != connectString || p->table != table || p->headRows != headRows)
        return std::nullopt;
    return std::move(p->read);
}

void dropFirstListRead() { pending.reset(); }

}  // namespace adr
