#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "store/db_error.h"

namespace adr {

// The colour roles of COLOR_TABLE, in the order of the colour table's columns.
enum ColourRole : int {
    SCREEN_BACK = 0,  // 画面背景
    GUIDANCE_TEXT,    // ｶﾞｲﾀﾞﾝｽ
    LIST_BACK,        // ﾘｽﾄ背景
    LIST_TEXT,        // ﾘｽﾄ文字
    INPUT_BACK,       // 入力背景
    INPUT_TEXT,       // 入力文字
    OPTION_BACK,      // ｵﾌﾟｼｮﾝ背景
    OPTION_TEXT,      // ｵﾌﾟｼｮﾝ文字
    INCOME_GRAPH,     // 収入ｸﾞﾗﾌ
    EXPENSE_GRAPH,    // 支出ｸﾞﾗﾌ
};

// Why the colours could not be read: the file did not open, or the colour
// table could not be read (nor re-created).
class ColourLoadError : public DbError {
  public:
    enum class Step { Open, Table };
    ColourLoadError(Step step, const DbError& cause) : DbError(cause), step_(step) {}
    Step step() const { return step_; }

  private:
    Step step_;
};

// Reads the colour row into COLOR_TABLE; re-creates a missing colour table.
// Throws ColourLoadError on a failure it cannot mend.
void readColourTable();

// Stores the colours of every role, as decimal text, in the colour row. Throws DbError.
void storeColourRow(const std::array<std::uint32_t, 10>& colours);

// Colour number (0x00BBGGRR) of a role: an entry never loaded, or one that is
// not a number, is 0 (black).
std::uint32_t colorNumber(int role);
std::optional<std::uint32_t> parseColorNumber(const QString& text);

}  // namespace adr
