#pragma once

#include <QStringView>

namespace adr {

// The number at the start of a stored text, as Val reads it: spaces removed,
// the longest leading decimal number (sign, digits, ".", exponent); 0 when
// there is none.
double VAL(QStringView text);

// A single-precision number as decimal text: "." as the point, "-" for
// negatives, no spaces.
QString singleToText(float value);

}  // namespace adr
