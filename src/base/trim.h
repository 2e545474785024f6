#pragma once

#include <QString>
#include <QStringView>

namespace adr {

// Removes leading and trailing spaces (U+0020) only: line breaks and other
// white space are part of the text.
inline QString trimSpaces(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ') ++b;
    while (e > b && text[e - 1] == u' ') --e;
    return text.mid(b, e - b).toString();
}

}  // namespace adr
