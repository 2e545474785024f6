#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace adr {

// The extraction's word match over whole rows: each word is looked for in
// every column of a row as JA_CONTAINS does (text and word folded alike, a kana
// followed by a sound mark is another kana), all words of the extraction in one
// pass, the row's text folded at most once.
//
// Words made only of characters nothing else folds to (kanji, for one) are
// found by a byte search; other words skip the folding of a column in which no
// spelling of one of their characters occurs.
class WordMatch {
  public:
    // `anyWord`: one word suffices (words joined by OR); otherwise all must occur.
    WordMatch(const std::vector<std::string>& utf8Words, bool anyWord);
    WordMatch(const WordMatch& other);
    WordMatch& operator=(const WordMatch&) = delete;
    ~WordMatch();

    // `columns` holds a row's texts in UTF-8; a Null column has a null data().
    // A word occurs in a row when it occurs in one of its non-Null columns; the
    // empty word occurs in every non-Null column. Not for use by two threads at
    // once: give each thread its own copy.
    bool matchesRow(const std::string_view* columns, int count);

  private:
    struct Word {
        std::u32string folded;
        std::string literal;  // not empty: matched byte for byte
        // A column lacking every spelling of one of these sets cannot hold the word.
        std::vector<std::vector<std::string>> clues;
    };
    struct Folded;

    bool occurs(size_t word, const std::string_view* columns, int count);
    std::u32string_view folded(const std::string_view* columns, int column);
    bool matchMany(const std::string_view* columns, int count);

    std::vector<Word> words_;
    bool any_;
    bool many_;
    // For many words: the words by their first folded code point (BMP), chained.
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> next_;
    std::vector<std::int32_t> wideFirst_;  // words whose first code point is beyond the BMP
    std::vector<std::uint32_t> seen_;      // per word: the row number it was last found in
    std::uint32_t row_ = 0;
    std::unique_ptr<Folded> scratch_;
};

}  // namespace adr
