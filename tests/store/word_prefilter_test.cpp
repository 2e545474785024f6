/*
 * Checks the first pass that WordPrefilter makes before the exact match: it may keep a row that
 * WordMatch refuses, but must not drop one that it takes. A filter is made from the words and
 * their joiner, a Scanner reads the bytes of all rows in one go, and mark() then turns the hits
 * into one answer per row from the rows' byte ranges. Where the words cannot narrow anything,
 * make() returns null and there is no filter to run.
 */
#include "store/word_prefilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "random_text.h"
#include "store/text_fold.h"
#include "store/word_match.h"

namespace adr::test {
namespace {

using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Which of `rows` the first pass keeps, each row's columns laid side by side.
std::vector<bool> kept(WordPrefilter& filter, const std::vector<std::vector<std::string>>& rows) {
    std::string data;
    Spans spans;
    for (const auto& row : rows) {
        const auto start = static_cast<std::uint32_t>(data.size());
        // Nothing separates the columns and the filter is told only where rows begin and end, so a
        // word may seem to occur across two columns. That can keep a row too many but does not
        // lose one.
        for (const std::string& column : row) data += column;
        spans.emplace_back(start, static_cast<std::uint32_t>(data.size()));
        data += '\n';  // as a record's header would, keeps a word from spanning two rows
    }
    WordPrefilter::Scanner scanner(filter);
    std::vector<bool> keep;
    EXPECT_TRUE(scanner.scan(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    scanner.mark(spans, keep);
    return keep;
}

TEST(WordPrefilter, FindsEverySpellingOfTheWord) {
    if (!WordPrefilter::available()) GTEST_SKIP() << "built without the multi-pattern search";
    struct Case {
        const char* word;
        std::vector<const char*> found;
        std::vector<const char*> notFound;
    } cases[] = {
        {"kq", {"kq", "ＫＱ", "Kｑ", "\u212Aq", "xxKQxx"}, {"k q", "qk", "kk"}},
        {"user1", {"ＵＳＥＲ１", "uſer1", "User10@example.jp"}, {"user", "user 1", "usr1"}},
        {"港区", {"東京都港区芝公園"}, {"港", "区港"}},
        // The longest stretch without a sound mark is searched: here か.
        {"ガイ", {"ｶﾞｲ", "か゛い", "がイ", "ｶﾞｨ"}, {"キイ", "いい"}},
        {"ﾇﾈ", {"ぬね", "ヌネ", "ﾇﾈ"}, {"ぬ ね"}},
        {"😀a", {"😀A", "😀ａ"}, {"😀", "a😀"}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<WordPrefilter> f = WordPrefilter::make({c.word}, false);
        ASSERT_TRUE(f) << c.word;
        std::vector<std::vector<std::string>> rows;
        for (const char* t : c.found) rows.push_back({t});
        for (const char* t : c.notFound) rows.push_back({t});
        const std::vector<bool> keep = kept(*f, rows);
        // Spellings to be found were put in first, so an index below found.size() means the row
        // must be kept.
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(keep[i], i < c.found.size()) << c.word << " in " << rows[i][0];
    }
}

TEST(WordPrefilter, AndNeedsEveryWordOrAny) {
    if (!WordPrefilter::available()) GTEST_SKIP() << "built without the multi-pattern search";
    // The first row has its two words in different columns: AND is judged over the whole row, not
    // within one column.
    const std::vector<std::vector<std::string>> rows = {
        {"港区", "kq"}, {"港区", ""}, {"", "KQ"}, {"none", "at all"}};
    const auto both = WordPrefilter::make({"港区", "kq"}, false);
    const auto either = WordPrefilter::make({"港区", "kq"}, true);
    ASSERT_TRUE(both && either);
    EXPECT_EQ(kept(*both, rows), std::vector<bool>({true, false, false, false}));
    EXPECT_EQ(kept(*either, rows), std::vector<bool>({true, true, true, false}));
}

TEST(WordPrefilter, NoFilterWhereAWordCouldMatchAnyRow) {
    if (!WordPrefilter::available()) GTEST_SKIP() << "built without the multi-pattern search";
    struct Case {
        const char* what;
        std::vector<std::string> words;
        bool any;
        bool filters;
    } cases[] = {
        {"an OR with the empty word", {"", "a"}, true, false},
        {"an OR with a lone sound mark", {"゛", "a"}, true, false},
        {"an AND narrows by its other words", {"", "a"}, false, true},
        {"only empty words", {"", ""}, false, false},
        {"bytes that are not UTF-8", {"\xff"}, false, false},
    };
    // Null tells the caller that every row has to go to the matcher. Under OR one word that could
    // match anywhere is enough for that; under AND such a word is passed over, and a alone still
    // narrows the rows.
    for (const Case& c : cases)
        EXPECT_EQ(WordPrefilter::make(c.words, c.any) != nullptr, c.filters) << c.what;
}

// The search relies on this: where a character folds to two, the second is a
// sound mark, so other folded characters each start a character of the text.
TEST(WordPrefilter, OnlySoundMarksComeSecondInAFolding) {
    for (char32_t c = 1; c < 0x10000; ++c) {
        // Surrogates are halves of a pair, not characters, and have no UTF-8 form of their own.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::u32string folded;
        foldUtf8(QString(QChar(static_cast<char16_t>(c))).toStdString(), folded);
        ASSERT_FALSE(folded.empty()) << std::hex << static_cast<std::uint32_t>(c);
        // が, for example, folds to か and U+3099: index 0 is the base, and what follows must be a
        // mark.
        for (size_t i = 1; i < folded.size(); ++i)
            ASSERT_TRUE(isSoundMark(folded[i])) << std::hex << static_cast<std::uint32_t>(c);
    }
}

// Over rows of characters that fold into each other, every row the matcher
// takes is kept.
TEST(WordPrefilter, NeverDropsARowTheMatcherTakes) {
    if (!WordPrefilter::available()) GTEST_SKIP() << "built without the multi-pattern search";
    const std::u32string alphabet =
        U"aAｓＳſ1１ -あアｱぁァｧかカｶがガﾞﾟ゛\u3099はぱﾊﾟ港区東京%😀é\uFFFD";
    RandomText rng(alphabet, 4242);
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 400; ++i) {
        std::vector<std::string> row;
        for (int k = 0; k < 3; ++k)
            row.push_back(rng.text(static_cast<int>(rng.next() % 12)).toStdString());
        // These are the first two bytes of a three-byte kana. In the middle column they stand
        // directly before the third column's text once kept() joins the row, so a scan that took
        // them as a whole character would swallow what follows.
        if (i % 9 == 0) row[1] += "\xe3\x81";  // a character cut short
        rows.push_back(row);
    }
    int filtered = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const bool any = rng.next() % 2 == 0;
        std::vector<std::string> words;
        const int count = 1 + static_cast<int>(rng.next() % 3);
        for (int w = 0; w < count; ++w)
            words.push_back(rng.text(1 + static_cast<int>(rng.next() % 3)).toStdString());
        const std::unique_ptr<WordPrefilter> f = WordPrefilter::make(words, any);
        // Random words can be sound marks alone, for which there may be no filter to test.
        if (!f) continue;
        ++filtered;
        const std::vector<bool> keep = kept(*f, rows);
        WordMatch match(words, any);
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string_view columns[3] = {rows[i][0], rows[i][1], rows[i][2]};
            // Checked in one direction only: a kept row that the matcher refuses costs time, while
            // a dropped row that it takes would be missing from the result.
            if (match.matchesRow(columns, 3)) {
                ASSERT_TRUE(keep[i]) << "trial " << trial << " row " << i;
            }
        }
    }
    // Had every trial been skipped above, the test would otherwise pass without having compared a
    // row.
    EXPECT_GT(filtered, 0);
}

}  // namespace
}  // namespace adr::test
