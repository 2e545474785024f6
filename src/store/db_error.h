#pragma once

#include <QString>
#include <stdexcept>

struct sqlite3;

namespace adr {

// A failure of the database layer: SQLite's result code and message, and the
// file it concerns.
class DbError : public std::runtime_error {
  public:
    DbError(int code, const QString& detail, const QString& file = {});
    // A failure this program found itself, with its own words for the user.
    static DbError withReason(int code, const QString& reason, const QString& file);

    int code() const { return code_; }
    const QString& detail() const { return detail_; }
    const QString& file() const { return file_; }
    bool isUniqueViolation() const;
    bool isMissingTable() const;

    // What went wrong, in words the user reads: the one place where SQLite's
    // codes become words, so that its English texts never reach the user.
    QString reason() const;

  private:
    QString missing(const QString& what) const;
    int code_;
    QString detail_;
    QString file_;
    QString reason_;
};

// The error of the last call on connection `db`, which returned `code`: the
// connection's extended code when it belongs to that call (else `code`) and its
// message. Without a connection, the code's own words.
DbError dbError(sqlite3* db, int code, const QString& file);

}  // namespace adr
