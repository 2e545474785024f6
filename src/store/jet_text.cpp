/*
 * Turns the stored bytes of one value into a QString, or nullopt when they do not decode. The jet4
 * flag and the first two bytes choose one of three decoders, and each result passes the same
 * surrogate check.
 */
#include "store/jet_text.h"

#include "store/cp932.h"

namespace adr {

namespace {

// A text that cannot be written as UTF-8 cannot be stored: every surrogate
// must be half of a pair.
bool wellFormed(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return false;
            // Steps over the low half, which the next turn would otherwise reject as unpaired.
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

// Takes the bytes after the mark: 41 00 42 30 00 43 gives U+0041, U+3042, U+0043.
std::optional<QString> decodeCompressed(QByteArrayView b) {
    QString out;
    out.reserve(b.size());
    bool oneByte = true;
    for (qsizetype i = 0; i < b.size();) {
        const auto c = static_cast<unsigned char>(b[i]);
        // Tested only where a character starts, so a zero high byte stays part of its character.
        if (c == 0) {
            oneByte = !oneByte;
            ++i;
        } else if (oneByte) {
            out += QChar(static_cast<char16_t>(c));
            ++i;
        } else {
            // A two-byte run cut mid-character fails the whole value.
            if (i + 1 >= b.size()) return std::nullopt;
            out += QChar(static_cast<char16_t>(c | (static_cast<unsigned char>(b[i + 1]) << 8)));
            i += 2;
        }
    }
    return out;
}

}  // namespace

std::optional<QString> decodeJetText(QByteArrayView bytes, bool jet4) {
    std::optional<QString> text;
    if (!jet4)
        text = decodeCp932(bytes);
    else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff &&
             static_cast<unsigned char>(bytes[1]) == 0xfe)
        text = decodeCompressed(bytes.sliced(2));
    else
        text = decodeUtf16(bytes);
    // The UTF-16 decoders copy code units unchecked, so pairing is verified here.
    if (text && !wellFormed(*text)) return std::nullopt;
    return text;
}

}  // namespace adr
