/*
 * Works out the scroll and visible row for a name search by arithmetic alone.
 */
#include "screens/list/name_search_target.h"

namespace adr {

NameSearchTarget nameSearchTarget(std::int32_t n, std::int32_t k, std::int16_t v) {
    NameSearchTarget t;
    if (n - k <= v) {
        // With n=25, k=20, v=10, scrolling 20 stops at top row 15, where visible row 5 is row 20.
        t.scrollRows = n - (n % v);
        std::int32_t r = v - (n - k);
        if (r >= v) r = v - 1;
        t.visibleRow = static_cast<std::int16_t>(r);
    } else {
        t.scrollRows = k - (k % v);
        t.visibleRow = static_cast<std::int16_t>(k % v);
    }
    return t;
}

}  // namespace adr
