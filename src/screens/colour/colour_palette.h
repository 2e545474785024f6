#pragma once

#include <array>
#include <cstdint>

namespace adr {

// The 48 swatches of the colour screen, Label1(2) to Label1(49): swatch
// 2 + 3 * column + row, one hue per column in three shades.
inline constexpr int PALETTE_FIRST = 2;
inline constexpr int PALETTE_COLUMNS = 16;
inline constexpr int PALETTE_ROWS = 3;
inline constexpr int PALETTE_SIZE = PALETTE_COLUMNS * PALETTE_ROWS;

inline constexpr std::array<std::uint32_t, PALETTE_SIZE> PALETTE_COLOURS = {
    16777215, 12632256, 8421504,   // white, silver, grey
    14737632, 4210752,  0,         // light grey, dark grey, black
    12632319, 8421631,  255,       // pale red, salmon, red
    12640511, 8438015,  33023,     // peach, light orange, orange
    14745599, 8454143,  65535,     // cream, light yellow, yellow
    12648384, 8454016,  65280,     // pale green, light green, green
    16777152, 16777088, 16776960,  // pale cyan, light cyan, cyan
    16761024, 16744576, 16711680,  // pale blue, light blue, blue
    16761087, 16744703, 16711935,  // pale magenta, light magenta, magenta
    192,      128,      64,        // dark red, maroon, very dark red
    16576,    16512,    4210816,   // rust, brown, reddish brown
    49344,    32896,    16448,     // dark yellow, olive, dark olive
    49152,    32768,    16384,     // medium green, dark green, very dark green
    12632064, 8421376,  4210688,   // dark cyan, teal, dark teal
    12582912, 8388608,  4194304,   // medium blue, navy, very dark blue
    12583104, 8388736,  4194368,   // dark magenta, purple, very dark purple
};

// Colour number of swatch Label1(index), index 2 to 49.
constexpr std::uint32_t paletteColour(int index) {
    return PALETTE_COLOURS.at(static_cast<std::size_t>(index - PALETTE_FIRST));
}

}  // namespace adr
