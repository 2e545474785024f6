#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace adr {

// Decodes the stored bytes of a Jet text or memo value. Jet 4 keeps UTF-16LE,
// either plain or compressed (a 0xFF 0xFE mark, then runs of one byte per
// character and of two, each 0x00 switching between them); Jet 3 keeps code
// page 932. Nullopt when the bytes are no text of that kind: an odd length, a
// lone surrogate, a byte sequence code page 932 does not have. U+0000 and a
// leading U+FEFF are characters like any other.
std::optional<QString> decodeJetText(QByteArrayView bytes, bool jet4);

}  // namespace adr
