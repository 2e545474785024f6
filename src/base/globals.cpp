/*
 * Gives the shared variables their starting values; it must run before file, table or connection
 * names are read, since those are empty until then.
 */
#include "base/globals.h"

#include "base/util_globals.h"

namespace adr {

void initGlobals() {
    BASE_WIDTH = 9600;
    JUMP_PENDING = 0;
    OLD_DB_FILE = QStringLiteral("個人.MDB");
    DB_FILE = QStringLiteral("ADO_個人.MDB");
    OLD_PERSON_TABLE = QStringLiteral("個人");
    PERSON_TABLE = QStringLiteral("個人2");
    SETTING_TABLE = QStringLiteral("設定");
    SETTING2_TABLE = QStringLiteral("設定2");
    DB_CONNECT = QStringLiteral(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Ado_個人.mdb;Persist Security Info=False");
    OLD_DB_CONNECT = QStringLiteral(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=個人.mdb;Persist Security Info=False");
    PANEL_TOP_OFFSET = -140;

    // Clears what earlier use left behind, so a repeated call also drops loaded colours, selection
    // and search words.
    COLOR_TABLE.fill(std::nullopt);
    SELECTED_NAME.clear();
    JUMP_NAME.clear();
    SEARCH_TERMS.clear();
    SEARCH_JOIN.clear();
    LIST_ROW_COUNT.reset();
    ROWS_BEFORE_NAME.reset();
}

}  // namespace adr
