#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

namespace adr {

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
