/*
 * Fixes how numbers pass to and from text: VAL reads a leading number and ignores the rest,
 * singleToText writes a float that VAL must read back unchanged, and trimSpaces strips ordinary
 * spaces only.
 */
#include "ui/numbers.h"

#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <limits>

#include "base/trim.h"

namespace adr::test {
namespace {

TEST(Val, ReadsTheLongestLeadingDecimalNumber) {
    struct Case {
        const char* text;
        double value;
    };
    // An exponent counts only if digits follow it: "1e+" is 1 but "1e-2" is 0.01. A comma, a
    // second point or an inner space ends the number, and full-width digits are not digits here.
    const Case cases[] = {
        {" 12.5e2x", 1250}, {"abc", 0},       {"", 0},          {"-3", -3},
        {"1e", 1},          {"1e+", 1},       {"1e-2", 0.01},   {"1E3", 1000},
        {"9840", 9840},     {"  -15  ", -15}, {"+7", 7},        {".5", 0.5},
        {"5.", 5},          {"-.25", -0.25},  {".", 0},         {"-", 0},
        {"e5", 0},          {"1.2.3", 1.2},   {"12 34", 12},    {"1,000", 1},
        {"0x10", 0},        {"１２", 0},      {"7350\n", 7350}, {"1518.75", 1518.75},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VAL(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

// Overflow gives 0 for either sign, not infinity, so a caller cannot tell it from text without a
// number.
TEST(Val, NumbersTooLargeForADoubleReadAsZero) {
    EXPECT_EQ(VAL(u"1e999"), 0);
    EXPECT_EQ(VAL(u"-1e999"), 0);
}

TEST(SingleToText, WritesPlainDecimalText) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0"},           {9840.0f, "9840"}, {-1500.0f, "-1500"},
        {1518.75f, "1518.75"}, {0.5f, "0.5"},     {7350.0f, "7350"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(singleToText(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(SingleToText, ReadsBackAsTheSameSingle) {
    // Includes values of seven and eight digits, which a six-digit format would round to a
    // different float.
    for (float v : {0.1f, 1234567.0f, -98765.4f, 12345678.0f, 3.0e9f, 1.0e-3f}) {
        const QString t = singleToText(v);
        EXPECT_FALSE(t.contains(QLatin1Char(' '))) << t.toStdString();
        EXPECT_EQ(static_cast<float>(VAL(t)), v) << t.toStdString();
    }
}

TEST(TrimSpaces, RemovesOnlyLeadingAndTrailingSpaces) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // Tabs, line breaks and the full-width space stay, unlike with QString::trimmed(): " \n "
    // keeps its line break.
    const Case cases[] = {
        {"  a b  ", "a b"}, {"", ""},           {"   ", ""},
        {"\ta\n", "\ta\n"}, {"　a　", "　a　"}, {" \n ", "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimSpaces(QString::fromUtf8(c.text)), QString::fromUtf8(c.trimmed));
}

}  // namespace
}  // namespace adr::test
