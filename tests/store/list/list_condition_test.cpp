#include "store/list/list_condition.h"

#include <gtest/gtest.h>

namespace adr::test {
namespace {

const QString kGroup =
    QStringLiteral(" ( JA_CONTAINS(名前, ?) OR JA_CONTAINS(電話, ?) OR JA_CONTAINS(内容, ?) ) ");

struct ConditionCase {
    const char* what;
    QString box;
    QStringList terms;
    QString join;
    QString sql;
    QStringList params;
};

TEST(ListCondition, BuiltFromTheParsedWords) {
    const ConditionCase cases[] = {
        {"one word", "田中", {"", "田中"}, "", kGroup, {"田中", "田中", "田中"}},
        {"words are trimmed", " 田中 ", {"", "  田中 "}, "", kGroup, {"田中", "田中", "田中"}},
        {"AND of two",
         "a'b",
         {"", "a", "b"},
         " AND ",
         kGroup + " AND " + kGroup,
         {"a", "a", "a", "b", "b", "b"}},
        {"OR of three",
         "a|b|c",
         {"", "a", "b", "c"},
         " OR ",
         kGroup + " OR " + kGroup + " OR " + kGroup,
         {"a", "a", "a", "b", "b", "b", "c", "c", "c"}},
        {"an empty word stays a group",
         "'a",
         {"", "", "a"},
         " AND ",
         kGroup + " AND " + kGroup,
         {"", "", "", "a", "a", "a"}},
        {"wildcards go as plain values", "%_", {"", "%_"}, "", kGroup, {"%_", "%_", "%_"}},
        {"an apostrophe-free text with quotes of its own",
         "ａ’ｂ",
         {"", "ａ’ｂ"},
         "",
         kGroup,
         {"ａ’ｂ", "ａ’ｂ", "ａ’ｂ"}},
    };
    for (const ConditionCase& c : cases) {
        const ListCondition got = extractionCondition(c.box, c.terms, c.join);
        EXPECT_EQ(got.sql, c.sql) << c.what;
        QStringList params;
        for (const QVariant& v : got.params) params << v.toString();
        EXPECT_EQ(params, c.params) << c.what;
        // Nothing typed ever becomes part of the statement text.
        for (const QString& t : c.terms)
            if (!t.trimmed().isEmpty()) {
                EXPECT_FALSE(got.sql.contains(t.trimmed())) << c.what;
            }
    }
}

TEST(ListCondition, NoConditionWhenTheBoxIsEmptyOrNoWordWasParsed) {
    struct Case {
        const char* what;
        QString box;
        QStringList terms;
    } cases[] = {
        {"empty box", "", {"", "田中"}},
        {"box of spaces", "   ", {"", "田中"}},
        {"never parsed", "田中", {}},
        {"parsed an empty text", "田中", {""}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(extractionCondition(c.box, c.terms, " AND ").isEmpty()) << c.what;
}

TEST(ListCondition, SeveralWordsWithoutAJoinerStillMakeACompleteStatement) {
    const ListCondition c = extractionCondition("a b", {"", "a", "b"}, "");
    EXPECT_EQ(c.sql, kGroup + " AND " + kGroup);
}

}  // namespace
}  // namespace adr::test
