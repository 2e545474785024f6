#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace adr {

// Extraction words: element 0 is always empty and never read; words are 1..n.
inline QStringList SEARCH_TERMS;
inline QString SEARCH_JOIN;

inline std::int16_t BASE_WIDTH = 9600;
inline std::optional<std::int32_t> LIST_ROW_COUNT;
inline std::optional<std::int32_t> ROWS_BEFORE_NAME;
inline std::int16_t JUMP_PENDING = 0;
inline QString JUMP_NAME;

}  // namespace adr
