#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace adr {

// Code page 932 as Windows decodes it: every control byte to itself, 0x80 to
// U+0080, 0xA0 to U+F8F0 and 0xFD-0xFF to U+F8F1-U+F8F3, the double bytes
// with the NEC and IBM extension rows and the user-defined rows. Nullopt for
// a byte sequence the code page does not have (a lead byte without its trail
// byte, an unassigned pair), never a substitute.
std::optional<QString> decodeCp932(QByteArrayView bytes);

}  // namespace adr
