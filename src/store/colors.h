#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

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

// Reads the colour row into COLOR_TABLE; re-creates a missing colour table.
// A failure it cannot mend is reported and ends the program.
void LOAD_COLORS();

// Colour number (0x00BBGGRR) of a role: an entry never loaded, or one that is
// not a number, is 0 (black).
std::uint32_t colorNumber(int role);
std::optional<std::uint32_t> parseColorNumber(const QString& text);
QColor toQColor(std::uint32_t colorNumber);
std::uint32_t fromQColor(const QColor& color);

}  // namespace adr
