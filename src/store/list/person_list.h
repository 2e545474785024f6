#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "store/connection.h"
#include "store/list/list_condition.h"
#include "store/list/name_order_reader.h"
#include "store/prepared_statement.h"

namespace adr {

struct PersonRow {
    bool found = false;  // false when the row is gone
    bool nameIsNull = false;
    QString name, phone, memo;
};

// The rows the list screen shows: the rowids of the current list in name order,
// on a connection of its own that lives as long as the screen (it stands for the
// screen's data control). Rows are read by rowid only when they are shown.
//
// Lists and counts are kept until the condition changes or another connection
// changes the file (PRAGMA data_version), so showing the same list again costs
// next to nothing, and a name search is a binary search over the list.
class PersonList {
  public:
    PersonList(QString connectString, QString table);

    // Rows read before the first paint when the whole list is read on another
    // thread: more than a full-screen grid shows.
    static constexpr std::int64_t HEAD_ROWS = 512;

    // Brings the list up to date for `condition`. True when the rows may differ
    // from those of the previous call (the grid must drop what it holds).
    // Throws DbError; the previous list then stays.
    bool refresh(const ListCondition& condition);

    std::int64_t size() const;
    // Waits for the list in name order when `position` lies past its first rows.
    std::int64_t rowidAt(std::int64_t position) const;
    // The number of rows of the whole table; cached like the lists.
    std::int64_t storedCount();
    // Rows of the current list whose name sorts before `name` in the Japanese
    // order: the position of the first name that does not. Throws DbError.
    std::int64_t rowsBefore(const QString& name);

    PersonRow row(std::int64_t position);
    // The rows at positions [first, end) in one read transaction. Throws DbError.
    std::vector<PersonRow> rows(std::int64_t first, std::int64_t end);
    QString name(std::int64_t position);  // the stored text; empty when gone or Null

    // Closes the connection; the next refresh opens a new one.
    void close();

  private:
    Connection& connection();
    void dropCache();
    const std::vector<std::int64_t>& current() const { return filtered_ ? *filtered_ : full_; }
    void buildFull();
    // The count and the first rows now, the rest of the list on another thread.
    void startFull();
    // Waits for the list started by startFull. Throws DbError.
    void finishFull();
    std::optional<QString> probeName(std::int64_t position);

    QString connectString_;
    QString table_;
    Connection db_;
    PreparedStatement version_, fullList_, count_, rowById_, nameById_;
    std::optional<std::int64_t> dataVersion_;
    // The count and first rows read on the connection before it was handed over.
    struct FirstRows {
        std::int64_t dataVersion;
        std::int64_t count;
        std::vector<std::int64_t> head;
    };
    std::optional<FirstRows> first_;

    bool fullValid_ = false;
    std::vector<std::int64_t> full_;
    // While the whole list is being read: its count and first rows, read together.
    std::unique_ptr<NameOrderReader> reading_;
    std::int64_t readingCount_ = 0;
    std::vector<std::int64_t> head_;
    // The extracted list and its condition; no value while no condition is in force.
    std::optional<std::vector<std::int64_t>> filtered_;
    ListCondition filteredFor_;
    std::optional<std::int64_t> stored_;
    // Names read by binary searches; the first probes are the same every time.
    std::unordered_map<std::int64_t, std::optional<QString>> probes_;
};

}  // namespace adr
