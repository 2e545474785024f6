#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace adr {

class Connection;
class JetDatabase;

// One table of a take-over: its rows replace every row of `to`, column by
// column as text, into the columns of the same names.
struct TableCopy {
    QString from;
    QString to;
    QStringList columns;
    bool counted = false;  // the person table, whose rows the progress window counts
};

// The previous version's file: persons, then the colour row of its "設定2" and
// the window row of its "設定" (the two settings tables swap roles).
std::vector<TableCopy> oldFileTables();
// A Jet file in the current layout: every table keeps its name and role.
std::vector<TableCopy> currentLayoutTables();

// Why a take-over stopped: the source table it was reading (empty when none)
// and the reason, in words the user reads.
class TakeoverError : public std::runtime_error {
  public:
    TakeoverError(const QString& table, const QString& reason);
    const QString& table() const { return table_; }
    const QString& reason() const { return reason_; }

  private:
    QString table_;
    QString reason_;
};

// Watches a take-over while it runs.
class TakeoverProgress {
  public:
    virtual ~TakeoverProgress() = default;
    // Every table was found; `rows` persons are about to be copied.
    virtual void started(std::int64_t rows) = 0;
    // The person of row `index` (from 0) was copied.
    virtual void personCopied(std::int64_t index) = 0;
    // A settings row was copied.
    virtual void settingCopied() = 0;
};

// Replaces the rows of the plan's tables in `target` with those of `source`,
// inside the caller's transaction. Throws TakeoverError; the caller rolls back.
void copyJetTables(JetDatabase& source, Connection& target, const std::vector<TableCopy>& plan,
                   TakeoverProgress* progress);

// Takes the data of the previous version's file at `oldFile` over into the
// current file, in one transaction. Throws TakeoverError; nothing has changed then.
void takeOverOldData(const QString& oldFile, TakeoverProgress* progress);

// Runs one whole-file step of a take-over: a DbError or JetError it throws
// becomes a TakeoverError that names no table.
void wholeFileStep(const std::function<void()>& step);

}  // namespace adr
