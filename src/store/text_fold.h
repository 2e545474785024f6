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

inline bool containsFolded(std::u32string_view haystack, std::u32string_view needle) {
    return haystack.find(needle) != std::u32string_view::npos;
}

}  // namespace adr
