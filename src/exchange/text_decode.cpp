/*
 * Turns bytes of a named character set into QString, or into nothing when a sequence does not fit.
 * The factory functions choose among a UTF-8, a code page 932 and an ICU decoder, all used through
 * TextDecoder. UTF-8 is checked by a small state machine that can also be fed block by block.
 */
#include "exchange/text_decode.h"

#include <unicode/ucnv.h>

#include "store/cp932.h"

namespace adr {

// The state outlives the call, so a character may be split between blocks. E3 sets need_ to 2, and
// 81 and 82 bring it to 0; if the data ends after 81, finish() is false.
bool Utf8Check::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; ok_ && i < size; ++i) {
        const unsigned b = static_cast<unsigned char>(data[i]);
        if (need_ > 0) {
            if (b < lowest_ || b > highest_) return ok_ = false;
            // A narrowed range holds for the first continuation byte alone; later ones may be
            // anything from 80 to BF.
            lowest_ = 0x80;
            highest_ = 0xBF;
            --need_;
            continue;
        }
        if (b < 0x80) continue;
        lowest_ = 0x80;
        highest_ = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII.
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            // Below A0 the character would fit in two bytes: E0 80 80 is refused as overlong.
            if (b == 0xE0) lowest_ = 0xA0;
            if (b == 0xED) highest_ = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            if (b == 0xF0) lowest_ = 0x90;
            // F4 8F BF BF is U+10FFFF, the last code point, so F4 90 is refused.
            if (b == 0xF4) highest_ = 0x8F;
        } else {
            return ok_ = false;
        }
    }
    return ok_;
}

bool isUtf8(const QByteArray& bytes) {
    Utf8Check c;
    c.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return c.finish();
}

namespace {

class Utf8Decoder final : public TextDecoder {
  public:
    std::optional<QString> decode(const QByteArray& bytes) override {
        // Checked first because fromUtf8 does not fail on bad input but puts in replacement
        // characters.
        if (!isUtf8(bytes)) return std::nullopt;
        return QString::fromUtf8(bytes);
    }
};

// Any character set ICU knows, with a converter that stops at the first
// sequence it cannot map.
class IcuDecoder final : public TextDecoder {
  public:
    // Takes ownership of the converter, which the destructor closes; copying is deleted so that it
    // is not closed twice.
    explicit IcuDecoder(UConverter* c) : c_(c) {}
    ~IcuDecoder() override { ucnv_close(c_); }
    IcuDecoder(const IcuDecoder&) = delete;
    IcuDecoder& operator=(const IcuDecoder&) = delete;

    static std::unique_ptr<TextDecoder> open(const char* name) {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name, &err);
        if (U_FAILURE(err) || !c) return nullptr;
        // By default ICU substitutes a character for bad input; the stop callback makes the
        // conversion return an error instead, which decode turns into nullopt.
        ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        if (U_FAILURE(err)) {
            ucnv_close(c);
            return nullptr;
        }
        return std::make_unique<IcuDecoder>(c);
    }

    std::optional<QString> decode(const QByteArray& bytes) override {
        if (bytes.isEmpty()) return QString();
        ucnv_reset(c_);
        // A byte gives at most two UTF-16 units.
        QString out(bytes.size() * 2 + 2, Qt::Uninitialized);
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(c_, reinterpret_cast<UChar*>(out.data()),
                                        static_cast<int32_t>(out.size()), bytes.constData(),
                                        static_cast<int32_t>(bytes.size()), &err);
        if (U_FAILURE(err)) return std::nullopt;
        // The buffer was sized for the worst case; n is the number of units really written.
        out.truncate(n);
        return out;
    }

  private:
    UConverter* c_;
};

class Cp932Decoder final : public TextDecoder {
  public:
    std::optional<QString> decode(const QByteArray& bytes) override { return decodeCp932(bytes); }
};

}  // namespace

std::unique_ptr<TextDecoder> TextDecoder::utf8() { return std::make_unique<Utf8Decoder>(); }

std::unique_ptr<TextDecoder> TextDecoder::cp932() { return std::make_unique<Cp932Decoder>(); }

std::unique_ptr<TextDecoder> TextDecoder::forCharset(const QByteArray& name) {
    // Trimmed and upper-cased, so " Shift_JIS " matches SHIFT_JIS below.
    const QByteArray n = name.trimmed().toUpper();
    if (n == "UTF-8" || n == "UTF8" || n == "US-ASCII" || n == "ASCII") return utf8();
    if (n == "SHIFT_JIS" || n == "SHIFT-JIS" || n == "SJIS" || n == "X-SJIS" || n == "CP932" ||
        n == "MS932" || n == "WINDOWS-31J" || n == "MS_KANJI" || n == "CSSHIFTJIS")
        return cp932();
    // Empty and overlong names are refused here and never reach ICU.
    if (n.isEmpty() || n.size() > 40) return nullptr;
    return IcuDecoder::open(n.constData());
}

}  // namespace adr
