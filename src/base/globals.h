#pragma once

#include <QString>
#include <array>
#include <optional>

namespace adr {

// Program-wide state of the start-up and database module. Plain values, read and
// written on the one user-interface thread.
inline QString DB_FILE;
inline QString OLD_DB_FILE;
inline QString OLD_PERSON_TABLE;
inline QString PERSON_TABLE;
inline QString SETTING_TABLE;
inline QString SETTING2_TABLE;
inline QString DB_CONNECT;
inline QString OLD_DB_CONNECT;

inline constexpr int COLOR_ROLES = 10;
// Decimal texts of the colour roles; an entry never loaded holds no value.
inline std::array<std::optional<QString>, COLOR_ROLES> COLOR_TABLE;

inline QString SELECTED_NAME;
inline double PANEL_TOP_OFFSET = 0;

// Sets every global above and those of the text routines to its starting value.
void initGlobals();

}  // namespace adr
