#pragma once

#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace adr {

// Word matching ignores what the name order ignores: case, full/half width,
// hiragana/katakana and small/normal kana. Voiced marks still count, so both
// "が" and "ｶﾞ" fold to "か" followed by the combining voiced mark.
std::u32string foldText(QStringView text);
void foldUtf8(std::string_view utf8, std::u32string& out);
// Folds into `out`, which must have room for 2 * utf8.size() code points;
// returns how many it wrote.
size_t foldUtf8Into(std::string_view utf8, char32_t* out);
// The first code point `c` folds to; a second one, when there is one, is a sound mark.
char32_t foldedFirst(char32_t c);
// The code points whose folding starts with `c` (itself among them when it folds
// to itself).
std::vector<char32_t> foldSources(char32_t c);
// True when `c` folds to itself and to nothing more.
bool foldsToItselfAlone(char32_t c);

// The code point at `p`, which moves past it. A byte that does not start a
// well-formed sequence is U+FFFD and moves by one, so a valid character in the
// text is always decoded where it starts.
inline char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned char b = *p;
    if (b < 0x80) {
        ++p;
        return b;
    }
    const auto cont = [&](std::ptrdiff_t i) { return (p[i] & 0xC0u) == 0x80u; };
    const std::ptrdiff_t left = end - p;
    char32_t cp = 0xFFFD;
    int n = 1;
    if ((b >> 5) == 0x6 && left >= 2 && cont(1)) {
        const char32_t c = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        if (c >= 0x80) {
            cp = c;
            n = 2;
        }
    } else if ((b >> 4) == 0xE && left >= 3 && cont(1) && cont(2)) {
        const char32_t c = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (c >= 0x800) {
            cp = c;
            n = 3;
        }
    } else if ((b >> 3) == 0x1E && left >= 4 && cont(1) && cont(2) && cont(3)) {
        const char32_t c =
            ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            cp = c;
            n = 4;
        }
    }
    p += n;
    return cp;
}

inline bool isSoundMark(char32_t c) { return c == 0x3099 || c == 0x309A; }

// A kana followed by a sound mark is another kana: "か" is not found in "が".
inline bool containsFolded(std::u32string_view haystack, std::u32string_view needle) {
    if (needle.empty()) return true;
    for (size_t at = haystack.find(needle); at != std::u32string_view::npos;
         at = haystack.find(needle, at + 1)) {
        const size_t end = at + needle.size();
        if (end == haystack.size() || !isSoundMark(haystack[end])) return true;
    }
    return false;
}

}  // namespace adr
