#pragma once

#include <cstddef>

namespace adr::exchange_limits {

// What one entry may bring in. A file beyond them is refused with a message
// instead of filling the memory.
inline constexpr std::size_t LINE_BYTES = 4 * 1024 * 1024;   // one line, folds joined
inline constexpr std::size_t CARD_BYTES = 16 * 1024 * 1024;  // one vCard, photos included
inline constexpr int CARD_PROPERTIES = 10000;
inline constexpr int CARD_NESTING = 8;                        // cards inside cards
inline constexpr std::size_t RECORD_BYTES = 4 * 1024 * 1024;  // one CSV row
inline constexpr int RECORD_FIELDS = 1000;
// Longest name or phone text, in characters, as on the entry screen.
inline constexpr int TEXT_CHARACTERS = 255;

}  // namespace adr::exchange_limits
