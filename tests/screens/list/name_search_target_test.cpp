/*
 * Checks nameSearchTarget first on a table of worked cases and then over every combination of
 * small list, page and target sizes. Both tests go through outcome(), which turns the returned
 * scroll amount and visible row into the top and current rows the grid ends with.
 */
#include "screens/list/name_search_target.h"

#include <gtest/gtest.h>

namespace adr::test {
namespace {

// The outcome on a grid that never scrolls past the list's last row on its
// bottom line: the top row and the current row.
struct Outcome {
    int top, current;
};

// n is the number of rows, k the wanted row and v the rows on view. With n = 25 and v = 10 the top
// cannot pass 15, so for k = 20 visibleRow has to be 5.
Outcome outcome(int n, int k, int v) {
    const NameSearchTarget t = nameSearchTarget(n, k, static_cast<std::int16_t>(v));
    const int top = std::min(t.scrollRows, std::max(0, n - v));
    return {top, top + t.visibleRow};
}

TEST(NameSearchTarget, PagesOfTheScrollTable) {
    struct Case {
        int n, k, v, top, current;
    } cases[] = {
        {25, 7, 10, 0, 7},    {25, 13, 10, 10, 13}, {25, 20, 10, 15, 20}, {25, 25, 10, 15, 24},
        {6, 2, 6, 0, 2},      {25, 0, 10, 0, 0},    {25, 10, 10, 10, 10}, {25, 14, 10, 10, 14},
        {25, 15, 10, 15, 15}, {25, 24, 10, 15, 24}, {6, 6, 6, 0, 5},      {6, 0, 6, 0, 0},
        {1, 0, 1, 0, 0},      {1, 1, 1, 0, 0},      {30, 20, 10, 20, 20}, {30, 29, 10, 20, 29},
    };
    for (const Case& c : cases) {
        const Outcome o = outcome(c.n, c.k, c.v);
        EXPECT_EQ(o.top, c.top) << "N=" << c.n << " K=" << c.k << " V=" << c.v;
        EXPECT_EQ(o.current, c.current) << "N=" << c.n << " K=" << c.k << " V=" << c.v;
    }
}

TEST(NameSearchTarget, CurrentRowIsKAndTheTopAPageStartExceptOnTheLastPage) {
    for (int n = 1; n <= 40; ++n) {
        for (int v = 1; v <= std::min(n, 12); ++v) {
            // k also takes the value n, one past the last row, which has to land on row n - 1.
            for (int k = 0; k <= n; ++k) {
                const Outcome o = outcome(n, k, v);
                EXPECT_EQ(o.current, std::min(k, n - 1)) << n << " " << k << " " << v;
                EXPECT_GE(o.current, o.top);
                EXPECT_LT(o.current, o.top + v);
                if (o.top != n - v) {
                    EXPECT_EQ(o.top % v, 0) << n << " " << k << " " << v;
                }
            }
        }
    }
}

}  // namespace
}  // namespace adr::test
