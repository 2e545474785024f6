#include "store/word_match.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "store/text_fold.h"

namespace adr {

namespace {

// Up to this many words, each is looked for on its own with its shortcuts; more
// words share one walk over the folded row.
constexpr size_t kFewWords = 8;
// A character with more spellings than this makes no useful clue.
constexpr size_t kMaxClues = 16;

std::string utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::u32string decodeAll(std::string_view s) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) out += decodeUtf8(p, end);
    return out;
}

// A word is matched byte for byte when each of its characters folds to itself
// alone and is the folding of nothing else: the folded text then holds the word
// exactly where the text does.
bool isLiteral(std::string_view word) {
    if (word.empty()) return false;
    const std::u32string cps = decodeAll(word);
    std::string again;
    for (const char32_t c : cps) {
        if (c == 0xFFFD || isSoundMark(c) || !foldsToItselfAlone(c)) return false;
        const std::vector<char32_t> from = foldSources(c);
        if (from.size() != 1 || from[0] != c) return false;
        again += utf8Of(c);
    }
    return again == word;  // a malformed word is decoded; only a well-formed one is its bytes
}

// Latin letters from the rarest in running text to the most common; other
// characters count as common.
int asciiRarity(char32_t c) {
    static constexpr std::string_view order = "zqxjkvbpygfwmucldrhsnioate";
    const size_t at = order.find(static_cast<char>(c));
    return at == std::string_view::npos ? 100 : static_cast<int>(at) + 1;
}

// The spellings of the word's two most telling characters: a folded text
// holding the word holds one spelling of each. Empty when no character narrows
// the search.
std::vector<std::vector<std::string>> cluesFor(const std::u32string& folded) {
    struct Candidate {
        int cost;
        char32_t c;
        std::vector<char32_t> from;
    };
    std::vector<Candidate> candidates;
    for (const char32_t c : folded) {
        if (isSoundMark(c)) continue;  // it may come from inside a voiced kana
        if (std::any_of(candidates.begin(), candidates.end(),
                        [c](const Candidate& k) { return k.c == c; }))
            continue;
        std::vector<char32_t> from = foldSources(c);
        if (from.empty() || from.size() > kMaxClues) continue;
        const bool ascii =
            std::any_of(from.begin(), from.end(), [](char32_t s) { return s < 0x80; });
        const int cost = ascii ? 1000 + asciiRarity(c) : static_cast<int>(from.size());
        candidates.push_back({cost, c, std::move(from)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    std::vector<std::vector<std::string>> clues;
    for (size_t k = 0; k < std::min<size_t>(2, candidates.size()); ++k) {
        std::vector<std::string> set;
        for (const char32_t c : candidates[k].from) set.push_back(utf8Of(c));
        clues.push_back(std::move(set));
    }
    return clues;
}

// The first place of `needle` in [p, end), or null. The texts are short: memmem's
// set-up per call costs more than it saves, while memchr on the needle's last
// byte (in UTF-8 a continuation byte, spread over 64 values) skips most of them.
const char* findBytes(const char* p, const char* end, std::string_view needle) {
    const size_t m = needle.size();
    if (static_cast<size_t>(end - p) < m) return nullptr;
    const char last = needle[m - 1];
    for (const char* at = p + m - 1; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, last, static_cast<size_t>(end - at)));
        if (!at) return nullptr;
        const char* start = at - (m - 1);
        // The needles are a few bytes long: compared in place, not by a call.
        size_t k = 0;
        while (k + 1 < m && start[k] == needle[k]) ++k;
        if (k + 1 >= m) return start;
    }
    return nullptr;
}

bool holdsAny(std::string_view text, const std::vector<std::string>& clues) {
    for (const std::string& c : clues)
        if (findBytes(text.data(), text.data() + text.size(), c)) return true;
    return false;
}

bool soundMarkAt(const char* at, const char* end) {
    if (at == end) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return isSoundMark(foldedFirst(decodeUtf8(p, reinterpret_cast<const unsigned char*>(end))));
}

// The literal word in the text, not followed by a sound mark.
bool holdsLiteral(std::string_view text, std::string_view word) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (static_cast<size_t>(end - p) >= word.size()) {
        const char* hit = findBytes(p, end, word);
        if (!hit) return false;
        if (!soundMarkAt(hit + word.size(), end)) return true;
        p = hit + 1;
    }
    return false;
}

}  // namespace

// The row's columns folded, each at most once per row.
struct WordMatch::Folded {
    static constexpr int kColumns = 8;
    std::array<std::unique_ptr<char32_t[]>, kColumns> buffer;
    std::array<size_t, kColumns> capacity{};
    std::array<size_t, kColumns> length{};
    std::array<bool, kColumns> done{};
};

WordMatch::WordMatch(const std::vector<std::string>& utf8Words, bool anyWord)
    : any_(anyWord), many_(utf8Words.size() > kFewWords), scratch_(std::make_unique<Folded>()) {
    for (const std::string& w : utf8Words) {
        Word word;
        foldUtf8(w, word.folded);
        if (!many_ && !word.folded.empty()) {
            if (isLiteral(w))
                word.literal = w;
            else
                word.clues = cluesFor(word.folded);
        }
        words_.push_back(std::move(word));
    }
    if (many_) {
        head_.assign(0x10000, -1);
        next_.assign(words_.size(), -1);
        seen_.assign(words_.size(), 0);
        for (size_t i = words_.size(); i-- > 0;) {
            const std::u32string& f = words_[i].folded;
            if (f.empty()) continue;
            if (f[0] >= 0x10000) {
                wideFirst_.push_back(static_cast<std::int32_t>(i));
                continue;
            }
            next_[i] = head_[f[0]];
            head_[f[0]] = static_cast<std::int32_t>(i);
        }
    }
}

WordMatch::WordMatch(const WordMatch& other)
    : words_(other.words_),
      any_(other.any_),
      many_(other.many_),
      head_(other.head_),
      next_(other.next_),
      wideFirst_(other.wideFirst_),
      seen_(other.seen_),
      row_(other.row_),
      scratch_(std::make_unique<Folded>()) {}

WordMatch::~WordMatch() = default;

std::u32string_view WordMatch::folded(const std::string_view* columns, int column) {
    Folded& s = *scratch_;
    const auto c = static_cast<size_t>(column);
    if (!s.done[c]) {
        const std::string_view text = columns[c];
        const size_t need = 2 * text.size();
        if (s.capacity[c] < need) {
            // No zero filling: the buffer is only read up to what the fold wrote.
            s.capacity[c] = std::max(need, 2 * s.capacity[c]);
            s.buffer[c] = std::make_unique_for_overwrite<char32_t[]>(s.capacity[c]);
        }
        s.length[c] = foldUtf8Into(text, s.buffer[c].get());
        s.done[c] = true;
    }
    return {s.buffer[c].get(), s.length[c]};
}

bool WordMatch::occurs(size_t index, const std::string_view* columns, int count) {
    const Word& w = words_[index];
    for (int c = 0; c < count; ++c) {
        const std::string_view text = columns[c];
        if (!text.data()) continue;
        if (w.folded.empty()) return true;
        if (!w.literal.empty()) {
            if (holdsLiteral(text, w.literal)) return true;
            continue;
        }
        if (!std::all_of(w.clues.begin(), w.clues.end(),
                         [text](const auto& set) { return holdsAny(text, set); }))
            continue;
        if (containsFolded(folded(columns, c), w.folded)) return true;
    }
    return false;
}

bool WordMatch::matchMany(const std::string_view* columns, int count) {
    // A new mark per row: nothing to clear between rows.
    if (++row_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        row_ = 1;
    }
    bool anyColumn = false;
    for (int c = 0; c < count; ++c) anyColumn = anyColumn || columns[c].data() != nullptr;
    if (!anyColumn) return false;
    size_t found = 0;
    for (size_t i = 0; i < words_.size(); ++i) {
        if (words_[i].folded.empty()) {
            seen_[i] = row_;
            ++found;
        }
    }
    if (found > 0 && any_) return true;
    const auto note = [&](std::int32_t word) {
        if (seen_[static_cast<size_t>(word)] == row_) return;
        seen_[static_cast<size_t>(word)] = row_;
        ++found;
    };
    const auto hitAt = [](std::u32string_view hay, size_t at, const std::u32string& word) {
        if (hay.size() - at < word.size()) return false;
        if (std::char_traits<char32_t>::compare(hay.data() + at, word.data(), word.size()) != 0)
            return false;
        const size_t end = at + word.size();
        return end == hay.size() || !isSoundMark(hay[end]);
    };
    for (int c = 0; c < count; ++c) {
        if (!columns[c].data()) continue;
        const std::u32string_view hay = folded(columns, c);
        for (size_t at = 0; at < hay.size(); ++at) {
            const char32_t first = hay[at];
            if (first < 0x10000) {
                for (std::int32_t w = head_[first]; w >= 0; w = next_[static_cast<size_t>(w)]) {
                    if (!hitAt(hay, at, words_[static_cast<size_t>(w)].folded)) continue;
                    if (any_) return true;
                    note(w);
                }
            } else {
                for (const std::int32_t w : wideFirst_) {
                    if (!hitAt(hay, at, words_[static_cast<size_t>(w)].folded)) continue;
                    if (any_) return true;
                    note(w);
                }
            }
            if (found == words_.size()) return true;
        }
    }
    return !any_ && found == words_.size();
}

bool WordMatch::matchesRow(const std::string_view* columns, int count) {
    count = std::min(count, Folded::kColumns);
    scratch_->done.fill(false);
    if (words_.empty()) return false;
    if (many_) return matchMany(columns, count);
    for (size_t i = 0; i < words_.size(); ++i) {
        const bool hit = occurs(i, columns, count);
        if (hit == any_) return hit;
    }
    return !any_;
}

}  // namespace adr
