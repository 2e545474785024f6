#include "store/jet_text.h"

#include <unicode/ucnv.h>

#include <memory>

namespace adr {

namespace {

// A text that cannot be written as UTF-8 cannot be stored: every surrogate
// must be half of a pair.
bool wellFormed(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

std::optional<QString> decodeUtf16(QByteArrayView b) {
    if (b.size() % 2 != 0) return std::nullopt;
    QString out(b.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(b[2 * i]) |
                                             (static_cast<unsigned char>(b[2 * i + 1]) << 8)));
    return out;
}

std::optional<QString> decodeCompressed(QByteArrayView b) {
    QString out;
    out.reserve(b.size());
    bool oneByte = true;
    for (qsizetype i = 0; i < b.size();) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c == 0) {
            oneByte = !oneByte;
            ++i;
        } else if (oneByte) {
            out += QChar(static_cast<char16_t>(c));
            ++i;
        } else {
            if (i + 1 >= b.size()) return std::nullopt;
            out += QChar(static_cast<char16_t>(c | (static_cast<unsigned char>(b[i + 1]) << 8)));
            i += 2;
        }
    }
    return out;
}

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

std::optional<QString> decodeCodePage932(QByteArrayView b) {
    if (b.isEmpty()) return QString();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> cnv(ucnv_open("windows-31j", &status));
    if (U_FAILURE(status)) return std::nullopt;
    // A byte sequence without a character stops the conversion instead of
    // turning into a substitute.
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // One byte of code page 932 never gives more than one UTF-16 unit.
    QString out(b.size(), Qt::Uninitialized);
    const int32_t n = ucnv_toUChars(cnv.get(), reinterpret_cast<UChar*>(out.data()),
                                    static_cast<int32_t>(out.size()), b.data(),
                                    static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.truncate(n);
    return out;
}

}  // namespace

std::optional<QString> decodeJetText(QByteArrayView bytes, bool jet4) {
    std::optional<QString> text;
    if (!jet4)
        text = decodeCodePage932(bytes);
    else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff &&
             static_cast<unsigned char>(bytes[1]) == 0xfe)
        text = decodeCompressed(bytes.sliced(2));
    else
        text = decodeUtf16(bytes);
    if (text && !wellFormed(*text)) return std::nullopt;
    return text;
}

}  // namespace adr
