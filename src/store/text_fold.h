#pragma once

#include <QStringView>
#include <string>
#include <string_view>

namespace adr {

// Word matching ignores what the name order ignores: case, full/half width,
// hiragana/katakana and small/normal kana. Voiced marks still count, so both
// "が" and "ｶﾞ" fold to "か" followed by the combining voiced mark.
std::u32string foldText(QStringView text);
void foldUtf8(std::string_view utf8, std::u32string& out);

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
