#include "store/cp932.h"

#include <unicode/ucnv.h>

#include <array>

namespace adr {

namespace {

bool isLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The character of a byte that is not a lead byte.
char16_t singleByte(unsigned b) {
    if (b < 0x80) return static_cast<char16_t>(b);
    if (b == 0x80) return 0x0080;
    if (b == 0xA0) return 0xF8F0;
    if (b >= 0xA1 && b <= 0xDF) return static_cast<char16_t>(0xFF61 + (b - 0xA1));
    if (b >= 0xFD) return static_cast<char16_t>(0xF8F1 + (b - 0xFD));
    return 0;
}

// ICU's windows-31j agrees with Windows on every double byte; its single bytes
// differ (it swaps 0x1A, 0x1C and 0x7F and lacks 0x80, 0xA0, 0xFD-0xFF), so
// only the pairs are taken from it, once, into a table.
class PairTable {
  public:
    PairTable() {
        chars_.fill(0);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status)) return;
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(lead)) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrail(trail)) continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                UChar out[2];
                status = U_ZERO_ERROR;
                ucnv_reset(cnv);
                const int32_t n = ucnv_toUChars(cnv, out, 2, pair, 2, &status);
                if (U_SUCCESS(status) && n == 1) chars_[index(lead, trail)] = out[0];
            }
        }
        ucnv_close(cnv);
        ready_ = true;
    }
    bool ready() const { return ready_; }
    // 0 where the pair has no character.
    char16_t at(unsigned lead, unsigned trail) const { return chars_[index(lead, trail)]; }

  private:
    static std::size_t index(unsigned lead, unsigned trail) { return lead * 256 + trail; }
    std::array<char16_t, 256 * 256> chars_;
    bool ready_ = false;
};

const PairTable& pairs() {
    static const PairTable table;
    return table;
}

}  // namespace

std::optional<QString> decodeCp932(QByteArrayView bytes) {
    if (bytes.isEmpty()) return QString();
    const PairTable& table = pairs();
    if (!table.ready()) return std::nullopt;
    QString out(bytes.size(), Qt::Uninitialized);
    qsizetype n = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!isLead(b)) {
            out[n++] = QChar(singleByte(b));
            continue;
        }
        if (i + 1 == bytes.size()) return std::nullopt;
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        const char16_t c = isTrail(trail) ? table.at(b, trail) : 0;
        if (c == 0) return std::nullopt;
        out[n++] = QChar(c);
        ++i;
    }
    out.truncate(n);
    return out;
}

}  // namespace adr
