#include "store/word_prefilter.h"

#ifdef ADR_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

#include <algorithm>
#include <cstdio>

#include "store/text_fold.h"

namespace adr {

namespace {

// Longer stretches narrow no further but make the search slower to build.
constexpr size_t kMaxStretch = 8;
constexpr size_t kMaxWords = 8;
// An AND row must show a hit of each of this many words at most.
constexpr size_t kMaxBits = 64;

void appendUtf8Escaped(char32_t c, std::string& out) {
    unsigned char b[4];
    int n;
    if (c < 0x80) {
        b[0] = static_cast<unsigned char>(c);
        n = 1;
    } else if (c < 0x800) {
        b[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        b[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        b[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        b[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        b[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
        b[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        b[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 4;
    }
    for (int i = 0; i < n; ++i) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", b[i]);
        out += hex;
    }
}

#ifdef ADR_HAVE_HYPERSCAN
int onMatch(unsigned int id, unsigned long long /*from*/, unsigned long long to,
            unsigned int /*flags*/, void* context) {
    static_cast<std::vector<std::uint64_t>*>(context)->push_back(to << 8 | id);
    return 0;
}

#endif

}  // namespace

// A folded text holds the word's characters that are not sound marks each as
// the first code point of one source character's folding, and only sound marks
// come second: so consecutive such characters of the word stand for
// consecutive characters of the text, each one of the sources of its folding.
std::string WordPrefilter::patternFor(const std::string& utf8Word) {
    std::u32string folded;
    foldUtf8(utf8Word, folded);
    size_t bestAt = 0, bestLength = 0;
    for (size_t at = 0; at < folded.size();) {
        // U+FFFD also stands for bytes that are not UTF-8: no spelling covers those.
        const auto breaks = [&](size_t i) {
            return isSoundMark(folded[i]) || folded[i] == 0xFFFD || foldSources(folded[i]).empty();
        };
        if (breaks(at)) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < folded.size() && !breaks(end)) ++end;
        if (end - at > bestLength) {
            bestAt = at;
            bestLength = end - at;
        }
        at = end;
    }
    std::string pattern;
    for (size_t i = bestAt; i < bestAt + std::min(bestLength, kMaxStretch); ++i) {
        // Single bytes go in one class, which the search handles as one literal.
        std::string ascii, others;
        for (const char32_t s : foldSources(folded[i])) {
            if (s < 0x80) {
                appendUtf8Escaped(s, ascii);
            } else {
                others += '|';
                appendUtf8Escaped(s, others);
            }
        }
        pattern += "(?:";
        pattern += ascii.empty() ? others.substr(1) : "[" + ascii + "]" + others;
        pattern += ')';
    }
    return pattern;
}

#ifdef ADR_HAVE_HYPERSCAN

bool WordPrefilter::available() { return hs_valid_platform() == HS_SUCCESS; }

std::unique_ptr<WordPrefilter> WordPrefilter::make(const std::vector<std::string>& utf8Words,
                                                   bool anyWord) {
    // Building the search for many words costs more than it saves (over a
    // second for 200); the matcher's shared walk serves them better.
    if (utf8Words.size() > kMaxWords || hs_valid_platform() != HS_SUCCESS) return nullptr;
    std::vector<std::string> patterns;
    std::vector<unsigned int> ids;
    for (const std::string& w : utf8Words) {
        std::string p = patternFor(w);
        if (p.empty()) {
            if (anyWord) return nullptr;  // that word alone may match any row
            continue;
        }
        if (!anyWord && patterns.size() == kMaxBits) continue;
        ids.push_back(anyWord ? 0 : static_cast<unsigned int>(patterns.size()));
        patterns.push_back(std::move(p));
    }
    if (patterns.empty()) return nullptr;
    std::vector<const char*> expressions;
    std::vector<unsigned int> flags(patterns.size(), 0);
    for (const std::string& p : patterns) expressions.push_back(p.c_str());
    std::unique_ptr<WordPrefilter> f(new WordPrefilter);
    hs_database_t* db = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(expressions.data(), flags.data(), ids.data(),
                         static_cast<unsigned int>(expressions.size()), HS_MODE_BLOCK, nullptr, &db,
                         &error) != HS_SUCCESS) {
        hs_free_compile_error(error);
        return nullptr;
    }
    f->database_ = db;
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(db, &scratch) != HS_SUCCESS) return nullptr;
    f->scratch_ = scratch;
    f->any_ = anyWord;
    f->all_ = anyWord                       ? 1
              : patterns.size() == kMaxBits ? ~std::uint64_t{0}
                                            : (std::uint64_t{1} << patterns.size()) - 1;
    return f;
}

WordPrefilter::~WordPrefilter() {
    hs_free_scratch(static_cast<hs_scratch_t*>(scratch_));
    hs_free_database(static_cast<hs_database_t*>(database_));
}

WordPrefilter::Scanner::Scanner(const WordPrefilter& filter) : filter_(filter) {
    hs_scratch_t* s = nullptr;
    if (hs_clone_scratch(static_cast<hs_scratch_t*>(filter.scratch_), &s) == HS_SUCCESS)
        scratch_ = s;
}

WordPrefilter::Scanner::~Scanner() { hs_free_scratch(static_cast<hs_scratch_t*>(scratch_)); }

bool WordPrefilter::Scanner::scan(const unsigned char* data, size_t size) {
    hits_.clear();
    if (!scratch_ || size > 0xFFFFFFFFu) return false;
    return hs_scan(static_cast<const hs_database_t*>(filter_.database_),
                   reinterpret_cast<const char*>(data), static_cast<unsigned int>(size), 0,
                   static_cast<hs_scratch_t*>(scratch_), onMatch, &hits_) == HS_SUCCESS;
}

void WordPrefilter::Scanner::mark(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans,
                                  std::vector<bool>& keep) {
    keep.assign(spans.size(), false);
    if (hits_.empty()) return;
    seen_.assign(spans.size(), 0);
    for (const std::uint64_t h : hits_) {
        const auto last = static_cast<std::uint32_t>((h >> 8) - 1);  // the hit's last byte
        auto it =
            std::upper_bound(spans.begin(), spans.end(), last,
                             [](std::uint32_t v, const std::pair<std::uint32_t, std::uint32_t>& s) {
                                 return v < s.first;
                             });
        if (it == spans.begin()) continue;
        --it;
        if (last >= it->second) continue;
        seen_[static_cast<size_t>(it - spans.begin())] |= std::uint64_t{1} << (h & 0xFF);
    }
    for (size_t i = 0; i < spans.size(); ++i)
        keep[i] = filter_.any_ ? seen_[i] != 0 : (seen_[i] & filter_.all_) == filter_.all_;
}

#else

bool WordPrefilter::available() { return false; }

std::unique_ptr<WordPrefilter> WordPrefilter::make(const std::vector<std::string>&, bool) {
    return nullptr;
}

WordPrefilter::~WordPrefilter() = default;

WordPrefilter::Scanner::Scanner(const WordPrefilter& filter) : filter_(filter) {}

WordPrefilter::Scanner::~Scanner() = default;

bool WordPrefilter::Scanner::scan(const unsigned char*, size_t) { return false; }

void WordPrefilter::Scanner::mark(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans,
                                  std::vector<bool>& keep) {
    keep.assign(spans.size(), true);
}

#endif

}  // namespace adr
