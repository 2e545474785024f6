/*
 * Checks LEN_BYTES, MID_BYTES and RIGHT_BYTES, which count and cut QString text by the bytes it
 * takes in code page 932, against three independent sources. Tables of literals fix the edge
 * cases, such as cuts through a double-byte character and characters the code page lacks. Sweeps
 * over single characters compare the count with ICU's converter, wrapped in Cp932, and with a data
 * file. A randomised test encodes a text, cuts the bytes themselves, decodes the piece and expects
 * the helpers to return the same text.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <QFile>
#include <QString>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "fixtures.h"
#include "ui/text_utils.h"

namespace adr::test {
namespace {

// ICU's converter for code page 932, stopping at what it cannot map.
class Cp932 {
  public:
    Cp932() {
        UErrorCode status = U_ZERO_ERROR;
        cnv_.reset(ucnv_open("windows-31j", &status));
        ok_ = U_SUCCESS(status);
        if (ok_) {
            // ICU's default callbacks put a substitute in place of what they cannot map, so every
            // character would seem to have a byte form. With STOP the conversion fails instead,
            // and encode can tell that a character is not in the code page.
            ucnv_setFromUCallBack(cnv_.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                                  &status);
            ucnv_setToUCallBack(cnv_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                                &status);
        }
    }
    // Each test asserts this before its first encode or decode, as both need an open converter.
    bool ok() const { return ok_; }
    // The bytes of the text, or nothing when a character has no byte form.
    std::optional<QByteArray> encode(const QString& text) {
        ucnv_resetFromUnicode(cnv_.get());
        char out[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(cnv_.get(), out, sizeof out,
                                          reinterpret_cast<const UChar*>(text.utf16()),
                                          static_cast<int32_t>(text.size()), &status);
        // An empty text also ends here, since it yields no bytes; callers that may pass one must
        // handle it before they look at the result.
        if (U_FAILURE(status) || n == 0) return std::nullopt;
        return QByteArray(out, n);
    }
    // Malformed bytes, such as half of a double-byte character, are reported as a test failure, so
    // slices must begin and end between characters.
    QString decode(const QByteArray& bytes) {
        ucnv_resetToUnicode(cnv_.get());
        UChar out[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(cnv_.get(), out, 256, bytes.constData(),
                                        static_cast<int32_t>(bytes.size()), &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        return QString(reinterpret_cast<const QChar*>(out), n);
    }

  private:
    // The converter comes from ICU's C interface and has to be released with ucnv_close, not
    // delete.
    struct Close {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    std::unique_ptr<UConverter, Close> cnv_;
    bool ok_ = false;
};

TEST(LenBytes, CountsOneByteForAsciiAndHalfWidthKanaTwoForTheRest) {
    struct Case {
        const char* text;
        int bytes;
    };
    // Counts add up per character, not per UTF-16 unit: the emoji is a surrogate pair yet counts
    // 2, so "a😀b" is 1 + 2 + 1 = 4. A half-width kana and its voiced mark are two characters of
    // one byte each.
    const Case cases[] = {
        {"abc", 3},
        {"田中", 4},
        {"", 0},
        {"ｱｲｳ", 3},
        {"ab田中", 6},
        {"ｶﾞ", 2},
        {"Ａ", 2},
        {"　", 2},
        {"😀", 2},
        {"a😀b", 4},
        {"𠮷野家", 6},
        {"¥", 2},
        // the single bytes 0x80, 0xA0 and 0xFD of Windows
        {"\u0080", 1},
        {"\uF8F0", 1},
        {"\uF8F1x", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(LEN_BYTES(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

TEST(LenBytes, AgreesWithTheCodePageForEveryCharacterItCanHold) {
    Cp932 cp;
    ASSERT_TRUE(cp.ok());
    int checked = 0, single = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        // A lone surrogate is half of a pair, not a character.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const QString text(QChar(static_cast<char16_t>(c)));
        const auto bytes = cp.encode(text);
        if (!bytes) continue;  // not in the code page (or dropped by the converter)
        ++checked;
        if (bytes->size() == 1) ++single;
        ASSERT_EQ(LEN_BYTES(text), bytes->size()) << "U+" << std::hex << unsigned(c);
    }
    // ASCII and half-width katakana are the single bytes; the double-byte set is JIS plus
    // extensions.
    EXPECT_EQ(single, 128 + 63);
    // Refused characters are skipped above, so a converter that knew only the 191 single-byte ones
    // would pass the loop; this makes sure the double-byte set was compared too.
    EXPECT_GT(checked, 9000);
}

TEST(LenBytes, AgreesWithWindowsForEveryCharacterOfItsTable) {
    // tests/data/cp932/encode.txt: every character Python's cp932 codec encodes, with its bytes.
    QFile f(testDataPath(QStringLiteral("cp932/encode.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int checked = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> fields = line.split(' ');
        ASSERT_EQ(fields.size(), 2) << line.toStdString();
        const QString c(QChar(static_cast<char16_t>(fields[0].toUInt(nullptr, 16))));
        // The second field holds the bytes as hex digits, two to a byte, so four digits mean a
        // count of 2.
        ASSERT_EQ(LEN_BYTES(c), fields[1].size() / 2) << "U+" << fields[0].toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 9000) << "tests/data/cp932/encode.txt is incomplete";
}

TEST(LenBytes, CharactersOutsideTheCodePageCountAsTwoAndAreKept) {
    Cp932 cp;
    ASSERT_TRUE(cp.ok());
    // A rare kanji, an emoji and a Hangul syllable: none has a byte form.
    const QString outside[] = {QStringLiteral("鷗"), QStringLiteral("😀"), QStringLiteral("한")};
    for (const QString& c : outside) {
        ASSERT_FALSE(cp.encode(c).has_value())
            << c.toStdString() << " is in the code page after all";
        // The bytes are 1 for "a", 2 for the outsider and 2 for 田: the outsider fills bytes 2 and
        // 3, and the last 4 bytes begin with it.
        const QString text = QStringLiteral("a") + c + QStringLiteral("田");
        EXPECT_EQ(LEN_BYTES(text), 5) << c.toStdString();
        EXPECT_EQ(MID_BYTES(text, 2, 2), c);
        EXPECT_EQ(RIGHT_BYTES(text, 4), c + QStringLiteral("田"));
        EXPECT_EQ(MID_BYTES(text, 1, 5), text) << "never lost nor replaced";
    }
}

// One row for both cut tables; start is 1-based, and start and length count bytes, not characters.
struct CutCase {
    const char* text;
    int start;  // MID_BYTES start; 0 for RIGHT_BYTES
    int length;
    const char* result;
};

TEST(RightBytes, KeepsTheLastBytes) {
    const CutCase cases[] = {
        {"007", 0, 2, "07"},
        {"0012", 0, 2, "12"},
        {"abc", 0, 5, "abc"},
        {"abc", 0, 3, "abc"},
        {"abc", 0, 0, ""},
        {"", 0, 2, ""},
        {"田中", 0, 2, "中"},
        {"ab田中", 0, 5, "b田中"},
        {"ab田中", 0, 4, "田中"},
        {"a😀", 0, 2, "😀"},
        {"00123", 0, 2, "23"},
        // a cut inside a double-byte character leaves that character out
        {"田中", 0, 3, "中"},
        {"😀", 0, 1, ""},
    };
    // QString equality treats null and empty as the same, so rows expecting "" accept either.
    for (const CutCase& c : cases)
        EXPECT_EQ(RIGHT_BYTES(QString::fromUtf8(c.text), c.length), QString::fromUtf8(c.result))
            << c.text << " / " << c.length;
}

TEST(MidBytes, KeepsTheBytesFromTheStart) {
    // In "ab田中" 田 holds bytes 3-4 and 中 bytes 5-6. Start 4 with length 2 takes half of each and
    // gives nothing; with length 3 it covers bytes 4-6 and only 中 is whole.
    const CutCase cases[] = {
        {"ab田中", 3, 2, "田"},
        {"ab田中", 1, 2, "ab"},
        {"ab田中", 1, 100, "ab田中"},
        {"ab田中", 5, 9, "中"},
        {"ab田中", 7, 1, ""},
        {"ab田中", 99, 2, ""},
        {"abc", 2, 0, ""},
        {"ｱｲｳ", 2, 1, "ｲ"},
        {"a😀b", 2, 2, "😀"},
        // cuts inside a double-byte character leave it out at either end
        {"ab田中", 4, 2, ""},
        {"ab田中", 4, 3, "中"},
        {"ab田中", 3, 3, "田"},
        {"a😀b", 3, 2, "b"},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(MID_BYTES(QString::fromUtf8(c.text), c.start, c.length),
                  QString::fromUtf8(c.result))
            << c.text << " from " << c.start << " for " << c.length;
}

TEST(MidBytes, EqualsTheCodePageCutWhereverTheCutFallsBetweenCharacters) {
    Cp932 cp;
    ASSERT_TRUE(cp.ok());
    // Every character here must have a byte form and be a single UTF-16 unit, because the
    // boundaries below are built one QChar at a time. ソ, 表 and 十 have the backslash's value as
    // second byte, and ポ that of the bar.
    const QString alphabet = QStringLiteral("aZ09 '|ｱｶﾞﾎﾟｰ田中ポ表ソ十ー・ａ～");
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(932);
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i)
            text += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
        const auto bytes = cp.encode(text);
        // encode returns nothing for an empty text, so this case must leave before the assertion
        // on bytes.
        if (text.isEmpty()) {
            EXPECT_EQ(LEN_BYTES(text), 0);
            continue;
        }
        ASSERT_TRUE(bytes.has_value()) << text.toStdString();
        ASSERT_EQ(LEN_BYTES(text), bytes->size()) << text.toStdString();
        // Character boundaries in the byte form, 1-based.
        std::vector<int> boundaries{1};
        // For "a田" this gives 1, 2, 4: the start of each character, then one past the last byte.
        for (QChar ch : text) boundaries.push_back(boundaries.back() + LEN_BYTES(QString(ch)));
        for (int from : boundaries) {
            for (int to : boundaries) {
                if (to < from) continue;
                // The boundaries are 1-based and "to" is exclusive; equal ones give an empty
                // slice, which checks cuts of length 0.
                const QByteArray slice = bytes->mid(from - 1, to - from);
                EXPECT_EQ(MID_BYTES(text, from, to - from), cp.decode(slice))
                    << text.toStdString() << " from " << from << " for " << to - from;
            }
            const int total = static_cast<int>(bytes->size());
            // The tail from a boundary is total - from + 1 bytes long: in "a田", 3 bytes in all,
            // from 2 asks for the last 2 and expects 田. The final boundary asks for 0 bytes.
            EXPECT_EQ(RIGHT_BYTES(text, total - from + 1), cp.decode(bytes->mid(from - 1)))
                << text.toStdString() << " last " << total - from + 1;
        }
    }
}

}  // namespace
}  // namespace adr::test
