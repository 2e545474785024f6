/*
 * Reads the number at the start of loose text and turns a float into short decimal text that reads
 * back as the same float.
 */
#include "ui/numbers.h"

#include <QString>

#include "base/trim.h"

namespace adr {

double VAL(QStringView text) {
    const QString t = trimSpaces(text);
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') ++i;
        return i - from;
    };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype count = digits();
    if (i < n && t[i] == u'.') {
        ++i;
        count += digits();
    }
    // Digits on both sides of the point count together, so ".5" has one, while "-" or "." alone
    // has none and gives 0.
    if (count == 0) return 0;
    // An exponent belongs to the number only when digits follow: "12e+" is cut after "12", "1e2x"
    // after "1e2".
    qsizetype end = i;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
        if (digits() > 0) end = i;
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    return ok ? v : 0;
}

QString singleToText(float value) {
    // The fewest digits that read back as the same single (7 usually, up to 9).
    QString text;
    for (int digits = 7; digits <= 9; ++digits) {
        text = QString::number(static_cast<double>(value), 'g', digits);
        if (static_cast<float>(text.toDouble()) == value) break;
    }
    return text;
}

}  // namespace adr
