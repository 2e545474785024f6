#pragma once

#include <cstdint>

namespace adr {

// Where the name search moves the grid: from the top of the list, scroll down
// by `scrollRows` rows, then make the visible row `visibleRow` current.
struct NameSearchTarget {
    std::int32_t scrollRows = 0;
    std::int16_t visibleRow = 0;
};

// For N rows in the list, K rows before the typed name and V rows on view
// (V ≥ 1): the page of V rows holding row K, or the last V rows of the list
// when K is among them (the last row when K = N).
NameSearchTarget nameSearchTarget(std::int32_t rowCount, std::int32_t rowsBefore,
                                  std::int16_t rowsOnView);

}  // namespace adr
