/*
 * Checks decodeJetText against a table of stored bytes, for Jet 4 text (plain or compressed
 * UTF-16LE) and for code page 932. Each case gives the bytes, the format flag and the exact text
 * expected, or no value where the bytes must be refused as a whole. One loop runs the table, so a
 * new form needs only a new entry.
 */
#include "store/jet_text.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace adr::test {
namespace {

QByteArray bytes(const char* b, qsizetype n) { return QByteArray(b, n); }
// Takes the length from the literal's array type, so zeros inside count and only the terminator is
// dropped: B("A\0B") is 3 bytes. It works on string literals only; for a pointer, sizeof would
// give the pointer's size.
#define B(literal) bytes(literal, sizeof(literal) - 1)

TEST(JetText, DecodesEveryStoredFormExactlyOrNotAtAll) {
    const QString yoshi = QString::fromUcs4(U"\U00020BB7");
    const struct {
        const char* what;
        QByteArray stored;
        bool jet4;
        // No value means the bytes were refused, which differs from an empty text. Some literals
        // above are split because A, B and C are hex digits: "\xfeABC" in one piece would be read
        // as a single escape.
        std::optional<QString> text;
    } cases[] = {
        {"UTF-16LE", B("A\0\xdd\x30"), true, QStringLiteral("Aポ")},
        {"surrogate pair", B("\x42\xd8\xb7\xdf"), true, yoshi},
        {"U+0000 inside",
         B("0\0\0\0"
           "1\0"),
         true, QStringView(u"0\u00001", 3).toString()},
        {"lone high surrogate",
         B("\x42\xd8"
           "A\0"),
         true, std::nullopt},
        {"high surrogate at the end", B("A\0\x42\xd8"), true, std::nullopt},
        {"lone low surrogate", B("\xb7\xdf"), true, std::nullopt},
        {"odd length", B("A\0B"), true, std::nullopt},
        {"empty", B(""), true, QString()},
        {"compressed",
         B("\xff\xfe"
           "ABC"),
         true, QStringLiteral("ABC")},
        {"compressed mark only", B("\xff\xfe"), true, QString()},
        {"compressed runs",
         B("\xff\xfe"
           "A\0\x42\xd8\xb7\xdf\0C"),
         true, QStringLiteral("A") + yoshi + QStringLiteral("C")},
        {"compressed, leading U+FEFF",
         B("\xff\xfe\0\xff\xfe\0"
           "A"),
         true, QStringView(u"\uFEFFA", 2).toString()},
        {"compressed, two-byte run cut",
         B("\xff\xfe\0"
           "A"),
         true, std::nullopt},
        {"compressed, lone surrogate",
         B("\xff\xfe\0\x3d\xd8\0"
           "A"),
         true, std::nullopt},
        {"code page 932", B("\x93\x8c\x8b\x9e\xb1 A\x82\xa0"), false, QStringLiteral("東京ｱ Aあ")},
        {"code page 932, U+0000 inside", B("A\0B"), false, QStringView(u"A\u0000B", 3).toString()},
        {"code page 932, lead byte at the end", B("A\x82"), false, std::nullopt},
        {"code page 932, empty", B(""), false, QString()},
        // As Windows reads them: the controls unswapped, the single bytes it adds.
        {"code page 932, controls", B("\x1a\x1c\x7f"), false,
         QStringView(u"\u001A\u001C\u007F", 3).toString()},
        {"code page 932, 0x80 0xA0 0xFD-0xFF", B("a\x80\xa0\xfd\xfe\xff"), false,
         QStringView(u"a\u0080\uF8F0\uF8F1\uF8F2\uF8F3", 6).toString()},
        {"code page 932, NEC and IBM rows", B("\x87\x40\xed\x40\xfa\x40"), false,
         QStringLiteral("①纊ⅰ")},
    };
    for (const auto& c : cases) {
        const std::optional<QString> got = decodeJetText(c.stored, c.jet4);
        // Must be fatal and come first: the comparison below dereferences both optionals, which is
        // undefined when one is empty.
        ASSERT_EQ(got.has_value(), c.text.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(*got, *c.text) << c.what;
        }
    }
}

}  // namespace
}  // namespace adr::test
