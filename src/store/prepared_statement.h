#pragma once

#include <QString>

#include "store/connection.h"

namespace adr {

// A statement prepared once and run many times on a long-lived connection.
// Each run is a ResultSet, the same cursor as a one-off query's; it resets the
// statement when it closes, so no read lock outlives it and the other screens
// can write.
class PreparedStatement {
  public:
    using Run = ResultSet;

    PreparedStatement() = default;
    // Throws DbError.
    PreparedStatement(Connection& connection, const QString& sql);

  private:
    friend class ResultSet;
    StatementHandle stmt_;
    QString file_;
};

}  // namespace adr
