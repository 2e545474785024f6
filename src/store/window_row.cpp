/*
 * Reads and updates the window's stored place and size, and can build their table anew.
 */
#include "store/window_row.h"

#include "base/globals.h"
#include "store/connection.h"
#include "store/schema.h"

namespace adr {

ResultSet queryWindowRow(Connection& db) {
    return db.query(QStringLiteral("SELECT PW,S_LEFT,S_TOP,WIDTH,HEIGHT,SCHEDULE,MES FROM %1 ;")
                        .arg(ident(SETTING2_TABLE)));
}

void recreateWindowTable(Connection& db) {
    // What CREATE_SETTING2_TABLE does takes effect together at commit().
    Transaction t(db);
    CREATE_SETTING2_TABLE(db);
    t.commit();
}

void storeWindowPosition(Connection& db, const WindowPosition& p) {
    // Only a row with MES set is updated; if there is none, nothing is stored and no error is
    // raised.
    db.execute(QStringLiteral("UPDATE %1 SET  S_LEFT = ?,S_TOP = ?,WIDTH = ?,HEIGHT = ? "
                              "WHERE MES IS NOT NULL ;")
                   .arg(ident(SETTING2_TABLE)),
               {p.left, p.top, p.width, p.height});
}

void storeWindowSize(Connection& db, const QString& width, const QString& height) {
    db.execute(QStringLiteral("UPDATE %1 SET WIDTH = ?,HEIGHT = ? WHERE MES IS NOT NULL ;")
                   .arg(ident(SETTING2_TABLE)),
               {width, height});
}

}  // namespace adr
