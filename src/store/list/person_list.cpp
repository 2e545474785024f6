#include "store/list/person_list.h"

#include <algorithm>

#include "store/collation.h"
#include "store/list/extraction_scan.h"
#include "store/list/first_list_read.h"
#include "store/schema.h"

namespace adr {

namespace {

// Rows read before the first paint when the whole list is read on another
// thread: more than a full-screen grid shows.
constexpr std::int64_t kHeadRows = PersonList::HEAD_ROWS;

QVariant rowidValue(std::int64_t rowid) { return QVariant::fromValue<qlonglong>(rowid); }

}  // namespace

PersonList::PersonList(QString connectString, QString table)
    : connectString_(std::move(connectString)), table_(std::move(table)) {}

Connection& PersonList::connection() {
    if (db_.isOpen()) return db_;
    std::optional<FirstListRead> first = takeFirstListRead(connectString_, table_, kHeadRows);
    Connection c = first ? std::move(first->connection) : Connection::open(connectString_);
    const QString t = ident(table_);
    PreparedStatement version(c, QStringLiteral("PRAGMA data_version"));
    // The unique index on 名前 covers this: an index scan, no sorting.
    PreparedStatement fullList(c, QStringLiteral("SELECT rowid FROM %1 ORDER BY 名前 ;").arg(t));
    PreparedStatement count(c, QStringLiteral("SELECT COUNT(*) AS CNT FROM %1 ;").arg(t));
    PreparedStatement rowById(
        c, QStringLiteral("SELECT 名前,電話,内容 FROM %1 WHERE rowid = ? ;").arg(t));
    PreparedStatement nameById(c, QStringLiteral("SELECT 名前 FROM %1 WHERE rowid = ? ;").arg(t));
    db_ = std::move(c);
    version_ = std::move(version);
    fullList_ = std::move(fullList);
    count_ = std::move(count);
    rowById_ = std::move(rowById);
    nameById_ = std::move(nameById);
    dataVersion_.reset();
    first_.reset();
    if (first) first_ = FirstRows{first->dataVersion, first->count, std::move(first->head)};
    return db_;
}

void PersonList::close() {
    reading_.reset();
    version_ = {};
    fullList_ = {};
    count_ = {};
    rowById_ = {};
    nameById_ = {};
    first_.reset();
    db_.close();
    dataVersion_.reset();
}

void PersonList::dropCache() {
    // The vectors stay until their replacements are built, so a failed rebuild
    // leaves the grid with what it showed.
    reading_.reset();
    fullValid_ = false;
    filteredFor_ = {};
    stored_.reset();
    probes_.clear();
}

void PersonList::buildFull() {
    std::vector<std::int64_t> rows;
    rows.reserve(full_.size() + 64);
    {
        PreparedStatement::Run run(fullList_, {});
        while (run.next()) rows.push_back(run.int64(0));
    }
    full_ = std::move(rows);
    full_.shrink_to_fit();
    fullValid_ = true;
}

void PersonList::startFull() {
    Connection& c = connection();
    std::int64_t count = 0;
    std::vector<std::int64_t> head;
    std::optional<FirstRows> first = std::move(first_);
    first_.reset();
    if (first && dataVersion_ == first->dataVersion) {
        // Read before this connection was handed over, and nothing was committed since.
        count = first->count;
        head = std::move(first->head);
        if (count <= kHeadRows) {
            full_ = std::move(head);
            fullValid_ = true;
            return;
        }
    } else {
        // One read transaction: the count and the first rows agree.
        c.execute(QStringLiteral("BEGIN"));
        try {
            {
                PreparedStatement::Run run(count_, {});
                if (run.next()) count = run.int64(0);
            }
            if (count > kHeadRows) {
                ResultSet r =
                    c.query(QStringLiteral("SELECT rowid FROM %1 ORDER BY 名前 LIMIT %2 ;")
                                .arg(ident(table_))
                                .arg(kHeadRows));
                while (r.next()) head.push_back(r.int64(0));
            }
            c.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            c.rollback();
            throw;
        }
    }
    if (count <= kHeadRows) {
        buildFull();  // a short list costs less than a thread
        return;
    }
    head_ = std::move(head);
    readingCount_ = count;
    reading_ = std::make_unique<NameOrderReader>(connectString_, table_);
}

void PersonList::finishFull() {
    if (!reading_) return;
    std::vector<std::int64_t> rows;
    try {
        rows = reading_->take();
    } catch (const DbError&) {
        reading_.reset();
        buildFull();  // once more on this connection; throws if that fails too
        return;
    }
    reading_.reset();
    const bool agrees = static_cast<std::int64_t>(rows.size()) == readingCount_ &&
                        std::equal(head_.begin(), head_.end(), rows.begin());
    full_ = std::move(rows);
    fullValid_ = true;
    head_ = {};
    // The file changed between the count and the reading: the next refresh
    // treats everything as changed, so the grid takes the new list.
    if (!agrees) dataVersion_.reset();
}

std::int64_t PersonList::size() const {
    if (filtered_) return static_cast<std::int64_t>(filtered_->size());
    if (reading_) return readingCount_;
    return static_cast<std::int64_t>(full_.size());
}

std::int64_t PersonList::rowidAt(std::int64_t position) const {
    if (!filtered_ && reading_) {
        if (position < static_cast<std::int64_t>(head_.size()))
            return head_[static_cast<size_t>(position)];
        // Only the screen's own list is read lazily; the object is never const there.
        const_cast<PersonList*>(this)->finishFull();
    }
    return current()[static_cast<size_t>(position)];
}

bool PersonList::refresh(const ListCondition& condition) {
    Connection& c = connection();
    bool changed = false;
    std::int64_t version = 0;
    {
        PreparedStatement::Run run(version_, {});
        if (run.next()) version = run.int64(0);
    }
    if (dataVersion_ != version) {
        // Another connection committed (or this one is new): nothing kept is sure.
        dropCache();
        dataVersion_ = version;
        changed = true;
    }
    if (condition.isEmpty()) {
        if (!fullValid_ && !reading_) {
            startFull();
            changed = true;
        }
        if (filtered_) {
            filtered_.reset();
            filteredFor_ = {};
            changed = true;
        }
    } else if (!filtered_ || filteredFor_.isEmpty() || !(filteredFor_ == condition)) {
        // Matching rows are found in rowid order (a plain table scan that threads can
        // share) and put in name order by their place in the whole list.
        finishFull();
        if (!fullValid_) buildFull();
        RowidRange range;
        {
            // Each on its own: min and max in one select would scan the whole table.
            ResultSet r = c.query(
                QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1) ;")
                    .arg(ident(table_)));
            if (r.next() && !r.isNull(0)) range = {r.int64(0), r.int64(1)};
        }
        const std::vector<std::int64_t> matches =
            scanMatches(c, connectString_, table_, condition, range,
                        scanThreadsFor(static_cast<std::int64_t>(full_.size())));
        filtered_ = keepInListOrder(full_, matches);
        filteredFor_ = condition;
        changed = true;
    }
    if (changed) probes_.clear();
    return changed;
}

std::int64_t PersonList::storedCount() {
    if (stored_) return *stored_;
    if (reading_) {
        stored_ = readingCount_;
    } else if (fullValid_) {
        stored_ = static_cast<std::int64_t>(full_.size());
    } else {
        connection();
        PreparedStatement::Run run(count_, {});
        stored_ = run.next() ? run.int64(0) : 0;
    }
    return *stored_;
}

std::optional<QString> PersonList::probeName(std::int64_t position) {
    const auto it = probes_.find(position);
    if (it != probes_.end()) return it->second;
    std::optional<QString> name;
    {
        PreparedStatement::Run run(nameById_, {rowidValue(rowidAt(position))});
        if (run.next() && !run.isNull(0)) name = run.text(0);
    }
    probes_.emplace(position, name);
    return name;
}

std::int64_t PersonList::rowsBefore(const QString& name) {
    connection();
    if (!filtered_) finishFull();
    // The list is in the collation's order, so the rows before the name are a
    // prefix of it. A Null name sorts first and counts as before every text.
    std::int64_t low = 0, high = size();
    while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        const std::optional<QString> probe = probeName(mid);
        if (!probe || compareJapanese(*probe, name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

PersonRow PersonList::row(std::int64_t position) {
    PersonRow r;
    if (position < 0 || position >= size()) return r;
    connection();
    PreparedStatement::Run run(rowById_, {rowidValue(rowidAt(position))});
    if (!run.next()) return r;
    r.found = true;
    r.nameIsNull = run.isNull(0);
    r.name = run.text(0);
    r.phone = run.text(1);
    r.memo = run.text(2);
    return r;
}

std::vector<PersonRow> PersonList::rows(std::int64_t first, std::int64_t end) {
    std::vector<PersonRow> out;
    first = std::max<std::int64_t>(first, 0);
    end = std::min(end, size());
    if (first >= end) return out;
    Connection& c = connection();
    // One read transaction for the page: a third of the time of one per row.
    const bool own = !c.inTransaction();
    if (own) c.execute(QStringLiteral("BEGIN"));
    try {
        out.reserve(static_cast<size_t>(end - first));
        for (std::int64_t p = first; p < end; ++p) out.push_back(row(p));
        if (own) c.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        if (own) c.rollback();
        throw;
    }
    return out;
}

QString PersonList::name(std::int64_t position) {
    if (position < 0 || position >= size()) return {};
    connection();
    PreparedStatement::Run run(nameById_, {rowidValue(rowidAt(position))});
    return run.next() ? run.text(0) : QString();
}

}  // namespace adr
