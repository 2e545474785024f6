#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace adr {

// A failure reading a Jet (Access) database file.
class JetError : public std::runtime_error {
  public:
    enum class Kind {
        NotAJetFile,    // absent, or no Jet database at all
        Unreadable,     // a Jet file whose catalog or table cannot be read
        MissingTable,   // `object` names the table
        MissingColumn,  // `object` names the column
        BadValue,       // a value of the column `object` cannot be read
    };
    JetError(Kind kind, const QString& file, const QString& object = {});

    Kind kind() const { return kind_; }
    const QString& file() const { return file_; }
    const QString& object() const { return object_; }
    // What went wrong, in words the user reads.
    QString reason() const;

  private:
    Kind kind_;
    QString file_;
    QString object_;
};

// True when the file at `path` begins like a Jet 3/Jet 4 database file.
bool looksLikeJetFile(const QString& path);

class JetTable;

// One open Jet database file, read only. libmdb finds the tables, pages and
// rows; texts and memos are decoded here from their stored bytes (Jet 3 text as
// code page 932), memos whole, whatever their length.
class JetDatabase {
  public:
    // Throws JetError (NotAJetFile, Unreadable).
    static JetDatabase open(const QString& path);

    JetDatabase(JetDatabase&& other) noexcept;
    JetDatabase& operator=(JetDatabase&& other) noexcept;
    JetDatabase(const JetDatabase&) = delete;
    JetDatabase& operator=(const JetDatabase&) = delete;
    ~JetDatabase();

    const QString& path() const { return path_; }
    // Names of the user tables, as stored.
    QStringList tableNames() const;
    bool hasTable(const QString& name) const;
    // Reads the named columns of a table (names compared without regard to
    // case). Tables of one database share its page buffer: read them one after
    // the other, and let none outlive the database. Throws JetError.
    JetTable openTable(const QString& name, const QStringList& columns);

    // Bind size libmdb uses for values other than memos.
    std::size_t bindSize() const;

  private:
    struct Handle;
    JetDatabase(std::unique_ptr<Handle> handle, QString path);
    std::unique_ptr<Handle> handle_;
    QString path_;
};

// A forward-only scan over the rows of one table.
class JetTable {
  public:
    JetTable(JetTable&& other) noexcept;
    JetTable& operator=(JetTable&& other) noexcept;
    JetTable(const JetTable&) = delete;
    JetTable& operator=(const JetTable&) = delete;
    ~JetTable();

    const QString& name() const { return name_; }
    // Moves to the next row; false after the last one. Throws JetError rather
    // than give a value changed or cut: BadValue for a value that cannot be
    // read whole (a memo shorter or longer than its header says, a page of it
    // missing, a text that is no UTF-16), Unreadable when the rows end before
    // or after the table's row count.
    bool next();
    // The value of the n-th requested column of the current row as text: numbers
    // as decimal text, a Null as the empty text.
    const QString& text(int column) const { return row_.at(static_cast<std::size_t>(column)); }
    int columnCount() const { return static_cast<int>(row_.size()); }
    // Rows of the whole table, counted by a scan of its own (the scan restarts).
    std::int64_t countRows();

  private:
    friend class JetDatabase;
    struct State;
    JetTable(std::unique_ptr<State> state, QString name);
    std::unique_ptr<State> state_;
    QString name_;
    std::vector<QString> row_;
};

}  // namespace adr
