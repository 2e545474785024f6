/*
 * Turns a cell request into a page lookup: data() checks the row against rowCount(), then rowAt()
 * finds its page or reads it from list_. pages_ and lru_ hold the same page numbers and must
 * change together, as each page keeps its own position in lru_. listChanged() empties both and may
 * cap rowCount(); showAllRows() lifts the cap and keeps the pages, since row numbers stay the
 * same.
 */
#include "screens/list/list_model.h"

#include <algorithm>

namespace adr {

PersonListModel::PersonListModel(PersonList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int PersonListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return holdsRowsBack() ? std::min(shownRows_, listRows()) : listRows();
}

int PersonListModel::listRows() const { return static_cast<int>(list_.size()); }

int PersonListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

Qt::ItemFlags PersonListModel::flags(const QModelIndex& index) const {
    // Selectable, never editable in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant PersonListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return QString();  // the row selector carries no numbers
    switch (section) {
        case 0: return QStringLiteral("名前");
        case 1: return QStringLiteral("電話");
        case 2: return QStringLiteral("内容");
        default: return {};
    }
}

void PersonListModel::listChanged(int firstRows) {
    beginResetModel();
    pages_.clear();
    lru_.clear();
    failed_ = false;
    // With 1000 rows in the list, a firstRows of 40 holds back 960; with 30 rows, or a negative
    // argument, nothing is held back and -1 says so.
    shownRows_ = firstRows >= 0 && firstRows < listRows() ? firstRows : -1;
    endResetModel();
}

void PersonListModel::showAllRows() {
    if (!holdsRowsBack()) return;
    // The cap hides no row here, so dropping it leaves the count as it was and needs no reset.
    if (rowCount() >= listRows()) {
        shownRows_ = -1;
        return;
    }
    // A reset, not an insertion: the row selector makes its sections anew in
    // about 10 ms a million, and takes four or five times that to insert them.
    // The rows read stay.
    beginResetModel();
    shownRows_ = -1;
    endResetModel();
}

const PersonRow* PersonListModel::rowAt(int row) const {
    const std::int64_t page = row / PAGE_ROWS;
    auto it = pages_.find(page);
    if (it != pages_.end()) {
        // splice moves the node without invalidating iterators, so the one stored in the page
        // stays right.
        lru_.splice(lru_.begin(), lru_, it->second.lru);
    } else {
        Page p;
        const std::int64_t first = page * PAGE_ROWS;
        const std::int64_t end = std::min<std::int64_t>(first + PAGE_ROWS, list_.size());
        try {
            p.rows = list_.rows(first, end);
        } catch (const DbError& e) {
            // Painting cannot show a message; the screen is told once, the cells stay empty.
            if (!failed_) {
                failed_ = true;
                emit readFailed(e);
            }
            // Nothing is cached for the failed page, so the next request reads it again.
            return nullptr;
        }
        if (pages_.size() >= MAX_PAGES) {
            // Evicting before the insert caps the cache at 192 pages of 16, or 3072 rows.
            pages_.erase(lru_.back());
            lru_.pop_back();
        }
        lru_.push_front(page);
        p.lru = lru_.begin();
        it = pages_.emplace(page, std::move(p)).first;
    }
    // Row 37 is on page 2, which starts at row 32, so its offset is 5. The pointer returned lasts
    // only until its page is evicted or the cache cleared.
    const auto offset = static_cast<size_t>(row - page * PAGE_ROWS);
    return offset < it->second.rows.size() ? &it->second.rows[offset] : nullptr;
}

// Leaves lru_ as it is, so asking for a name does not keep its page longer.
std::optional<QString> PersonListModel::heldName(int row) const {
    if (row < 0) return std::nullopt;
    const auto it = pages_.find(row / PAGE_ROWS);
    if (it == pages_.end()) return std::nullopt;
    const auto offset = static_cast<size_t>(row % PAGE_ROWS);
    if (offset >= it->second.rows.size() || !it->second.rows[offset].found) return std::nullopt;
    return it->second.rows[offset].name;
}

QVariant PersonListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) return {};
    const PersonRow* r = rowAt(index.row());
    if (!r || !r->found) return QString();
    switch (index.column()) {
        case 0: return gridText(r->name);
        case 1: return gridText(r->phone);
        case 2: return gridText(r->memo);
        default: return {};
    }
}

QString gridText(const QString& text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    QString line = text;
    // Pairs go first, so that a CRLF gives one space, not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

}  // namespace adr
