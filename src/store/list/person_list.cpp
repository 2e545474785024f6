#include "store/list/person_list.h"

#include "store/collation.h"
#include "store/list/extraction_scan.h"
#include "store/schema.h"

namespace adr {

namespace {

QVariant rowidValue(std::int64_t rowid) { return QVariant::fromValue<qlonglong>(rowid); }

}  // namespace

PersonList::PersonList(QString connectString, QString table)
    : connectString_(std::move(connectString)), table_(std::move(table)) {}

Connection& PersonList::connection() {
    if (db_.isOpen()) return db_;
    Connection c = Connection::open(connectString_);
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
    return db_;
}

void PersonList::close() {
    version_ = {};
    fullList_ = {};
    count_ = {};
    rowById_ = {};
    nameById_ = {};
    db_.close();
    dataVersion_.reset();
}

void PersonList::dropCache() {
    // The vectors stay until their replacements are built, so a failed rebuild
    // leaves the grid with what it showed.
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
        if (!fullValid_) {
            buildFull();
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
    if (fullValid_) {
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

QString PersonList::name(std::int64_t position) {
    if (position < 0 || position >= size()) return {};
    connection();
    PreparedStatement::Run run(nameById_, {rowidValue(rowidAt(position))});
    return run.next() ? run.text(0) : QString();
}

}  // namespace adr
