#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace adr {

// A fast first pass for the word match over raw stored bytes: one SIMD
// multi-pattern search looks for every spelling a word can take (case, width,
// kana kind) of a stretch of its characters. A row without a hit cannot match;
// a row with one still goes through WordMatch.
class WordPrefilter {
  public:
    // Null when the words cannot narrow the rows (an OR with a word it cannot
    // spell out, only empty words), when there are more than a few of them, or
    // when the processor lacks what the search needs.
    static std::unique_ptr<WordPrefilter> make(const std::vector<std::string>& utf8Words,
                                               bool anyWord);
    ~WordPrefilter();
    WordPrefilter(const WordPrefilter&) = delete;
    WordPrefilter& operator=(const WordPrefilter&) = delete;

    // Whether this build and this processor have the search at all.
    static bool available();

    // The regular expression a word is searched with, empty when it has none
    // (for the tests).
    static std::string patternFor(const std::string& utf8Word);

    // One per thread.
    class Scanner {
      public:
        explicit Scanner(const WordPrefilter& filter);
        ~Scanner();
        Scanner(const Scanner&) = delete;
        Scanner& operator=(const Scanner&) = delete;

        // Searches `data`; false when the search failed (then nothing is known).
        bool scan(const unsigned char* data, size_t size);
        // After a scan: `spans` are disjoint byte ranges [start, end) of the
        // data, ascending by start; `keep[i]` becomes whether span i may hold
        // a matching row.
        void mark(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans,
                  std::vector<bool>& keep);

      private:
        const WordPrefilter& filter_;
        void* scratch_ = nullptr;
        std::vector<std::uint64_t> hits_;  // end offset << 8 | word bit
        std::vector<std::uint64_t> seen_;
    };

  private:
    WordPrefilter() = default;
    void* database_ = nullptr;
    void* scratch_ = nullptr;  // the prototype each scanner clones
    bool any_ = false;
    std::uint64_t all_ = 0;  // the bits every AND row must show
};

}  // namespace adr
