#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "store/db_error.h"
#include "store/list/person_list.h"

namespace adr {

// The grid's model over a PersonList: three text columns 名前, 電話, 内容. Rows
// are read in pages when the grid asks for them and kept in a small LRU cache,
// so only what is painted is ever read.
class PersonListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int PAGE_ROWS = 16;
    static constexpr size_t MAX_PAGES = 192;

    explicit PersonListModel(PersonList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The stored name of a row the grid has shown, without reading; no value when
    // its page is not held.
    std::optional<QString> heldName(int row) const;

    // The list behind the model was rebuilt: drop every row held. With
    // `firstRows` (>= 0) a longer list shows only that many rows until
    // showAllRows(): a view keeps something per row (the grid's row selector a
    // section each, about 10 ms a million), which can then wait until the
    // rows on view are painted.
    void listChanged(int firstRows = -1);
    // Rows held back by listChanged come in, as a reset of the same list.
    void showAllRows();
    bool holdsRowsBack() const { return shownRows_ >= 0; }
    // The rows of the list, those held back included.
    int listRows() const;
    size_t cachedPages() const { return pages_.size(); }

  signals:
    // Reading rows for the grid failed; raised once until the list is rebuilt.
    void readFailed(const adr::DbError& error) const;

  private:
    struct Page {
        std::vector<PersonRow> rows;
        std::list<std::int64_t>::iterator lru;
    };
    const PersonRow* rowAt(int row) const;

    PersonList& list_;
    mutable std::unordered_map<std::int64_t, Page> pages_;
    mutable std::list<std::int64_t> lru_;  // most recent first
    mutable bool failed_ = false;
    int shownRows_ = -1;  // while rows are held back
};

// A stored text as one grid line: line breaks of a memo show as spaces.
QString gridText(const QString& text);

}  // namespace adr
