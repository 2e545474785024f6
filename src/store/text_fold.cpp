/*
 * Folds text so that spellings which should match become the same code points. A table built on
 * first use holds the folding of each BMP code point; those beyond it get case folding only. The
 * UTF-8 functions decode and look up one code point at a time, and Spellings turns the same
 * foldings round, from a folded code point back to its sources.
 */
#include "store/text_fold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace adr {

namespace {

// Full-width katakana for U+FF61..U+FF9F; the two sound marks become combining.
// clang-format off
constexpr char16_t kHalfKana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'\u3099', u'\u309A'};
// clang-format on
static_assert(sizeof(kHalfKana) / sizeof(kHalfKana[0]) == 0xFF9F - 0xFF61 + 1);

char32_t smallToNormal(char32_t c) {
    switch (c) {
        case u'ぁ': return u'あ';
        case u'ぃ': return u'い';
        case u'ぅ': return u'う';
        case u'ぇ': return u'え';
        case u'ぉ': return u'お';
        case u'っ': return u'つ';
        case u'ゃ': return u'や';
        case u'ゅ': return u'ゆ';
        case u'ょ': return u'よ';
        case u'ゎ': return u'わ';
        case u'ゕ': return u'か';
        case u'ゖ': return u'け';
        default: return c;
    }
}

// The order matters: width first, then case, then katakana to hiragana, then small to normal, each
// step taking what the one before made. Half-width ｯ (U+FF6F) is index 14 of kHalfKana, ッ
// (U+30C3); less 0x60 it is っ (U+3063), and smallToNormal, which knows only hiragana, makes it つ.
char32_t foldSingle(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0;
    else if (c == 0x3000)
        c = u' ';
    else if (c >= 0xFF61 && c <= 0xFF9F)
        c = kHalfKana[c - 0xFF61];
    else if (c == 0x309B)
        c = 0x3099;
    else if (c == 0x309C)
        c = 0x309A;
    c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    if (c >= 0x30A1 && c <= 0x30F6)
        c -= 0x60;
    else if (c == 0x30FD || c == 0x30FE)
        c -= 0x60;
    return smallToNormal(c);
}

// Each BMP code point folds to one or two code points: low and high 16 bits.
struct FoldTable {
    // High bits of zero mean there is no second code point.
    std::array<std::uint32_t, 0x10000> entry{};

    FoldTable() {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                entry[c] = c;
                continue;
            }
            char32_t first = foldSingle(c);
            char32_t second = 0;
            // Only kana are split, so an accented Latin letter stays whole. If ICU gave no
            // normalizer, voiced kana stay whole too.
            if (first >= 0x3040 && first <= 0x30FF && U_SUCCESS(status)) {
                UChar buf[4];
                // A fresh status for each call: ICU does nothing when handed one that already
                // failed.
                UErrorCode err = U_ZERO_ERROR;
                const int32_t n =
                    unorm2_getRawDecomposition(nfd, static_cast<UChar32>(first), buf, 4, &err);
                if (U_SUCCESS(err) && n == 2) {
                    // Folded again because the base may still be katakana: ヷ lies outside the
                    // shifted range and splits into ワ and the mark, and ワ must become わ. For が the
                    // entry is 0x3099304B, か below and the mark above.
                    first = foldSingle(buf[0]);
                    second = buf[1];
                }
            }
            entry[c] =
                static_cast<std::uint32_t>(first) | (static_cast<std::uint32_t>(second) << 16);
        }
    }
};

const FoldTable& table() {
    static const auto t = std::make_unique<FoldTable>();
    return *t;
}

inline char32_t* put(char32_t cp, char32_t* out, const FoldTable& t) {
    if (cp < 0x10000) {
        const std::uint32_t e = t.entry[cp];
        *out++ = static_cast<char32_t>(e & 0xFFFF);
        if (e >> 16) *out++ = static_cast<char32_t>(e >> 16);
    } else {
        *out++ = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
    }
    return out;
}

// For every code point, the code points whose folding starts with it.
class Spellings {
  public:
    Spellings() {
        std::vector<std::pair<char32_t, char32_t>> pairs;  // (first folded, source)
        pairs.reserve(0x10000 + 64);
        // BMP code points are listed even when they fold to themselves; beyond the BMP only those
        // that change are, and of() adds the code point itself.
        for (char32_t c = 0; c < 0x10000; ++c) pairs.emplace_back(foldedFirst(c), c);
        // Beyond the BMP only plane 1 holds letters with case.
        for (char32_t c = 0x10000; c < 0x20000; ++c) {
            const char32_t f = foldedFirst(c);
            if (f != c) pairs.emplace_back(f, c);
        }
        // Sorted by folded code point and then source, which the binary search in of() relies on.
        std::sort(pairs.begin(), pairs.end());
        pairs_ = std::move(pairs);
    }

    // Sources of `c`; a code point beyond the BMP that nothing else folds to has only itself.
    std::vector<char32_t> of(char32_t c) const {
        std::vector<char32_t> out;
        // Source 0 sorts before the others, so the search lands on the first pair for `c`. For 'a'
        // the sources are A, a and their two full-width forms.
        auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::make_pair(c, char32_t{0}));
        for (; it != pairs_.end() && it->first == c; ++it) out.push_back(it->second);
        if (c >= 0x10000 && foldedFirst(c) == c &&
            std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
        return out;
    }

  private:
    std::vector<std::pair<char32_t, char32_t>> pairs_;
};

}  // namespace

size_t foldUtf8Into(std::string_view s, char32_t* out) {
    const FoldTable& t = table();
    char32_t* o = out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) o = put(decodeUtf8(p, end), o, t);
    return static_cast<size_t>(o - out);
}

// `out` can be reused between calls: it grows only when too small, then is cut to what was
// written. "aが" is 4 bytes, so it needs room for 8 and ends with 3.
void foldUtf8(std::string_view s, std::u32string& out) {
    // Each byte starts at most one code point, and a code point folds to at most two.
    if (out.size() < 2 * s.size()) out.resize(2 * s.size());
    out.resize(foldUtf8Into(s, out.data()));
}

char32_t foldedFirst(char32_t c) {
    if (c < 0x10000) return static_cast<char32_t>(table().entry[c] & 0xFFFF);
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// Comparing the whole entry also requires empty high bits. Beyond the BMP the answer is false
// whatever the folding, so isLiteral in word_match.cpp turns such words down.
bool foldsToItselfAlone(char32_t c) {
    return c < 0x10000 && table().entry[c] == static_cast<std::uint32_t>(c);
}

// The first call walks two planes to build the list; later calls only search it.
std::vector<char32_t> foldSources(char32_t c) {
    static const Spellings s;
    return s.of(c);
}

std::u32string foldText(QStringView text) {
    std::u32string out;
    foldUtf8(text.toUtf8().toStdString(), out);
    return out;
}

}  // namespace adr
