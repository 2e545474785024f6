#pragma once

#include <QString>
#include <QVariantList>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace adr {

class Connection;

// A statement prepared once and run many times on a long-lived connection.
// Every run ends with a reset (see Run), so no read lock outlives it and the
// other screens can write.
class PreparedStatement {
  public:
    PreparedStatement() = default;
    PreparedStatement(Connection& connection, const QString& sql);
    PreparedStatement(PreparedStatement&& other) noexcept;
    PreparedStatement& operator=(PreparedStatement&& other) noexcept;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement();

    bool isPrepared() const { return stmt_ != nullptr; }

    // One execution: binds on creation, steps with next(), resets when it goes.
    class Run {
      public:
        // Throws DbError, also when the number of values is not the statement's.
        Run(PreparedStatement& statement, const QVariantList& params);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        bool next();  // throws DbError
        bool isNull(int column) const;
        QString text(int column) const;
        std::int64_t int64(int column) const;

      private:
        PreparedStatement& s_;
    };

  private:
    [[noreturn]] void fail(int code) const;

    sqlite3_stmt* stmt_ = nullptr;
    QString file_;
};

}  // namespace adr
