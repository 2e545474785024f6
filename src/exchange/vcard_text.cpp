#include "exchange/vcard_text.h"

namespace adr {

QStringList unescapeValue(const QString& value, const Escapes& esc, bool structured) {
    QStringList parts;
    QString cur;
    cur.reserve(value.size());
    const QString lineBreak =
        esc.lineEnds == LineEnds::CrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u';' && structured) {
            parts << cur;
            cur.clear();
            continue;
        }
        if (c != u'\\' || i + 1 == value.size()) {
            cur += c;
            continue;
        }
        const QChar e = value[i + 1];
        if (esc.v21) {
            if (e == u';' && structured) {
                cur += e;
                ++i;
            } else {
                cur += c;
            }
            continue;
        }
        ++i;
        if (e == u'n' || e == u'N')
            cur += lineBreak;
        else if ((e == u'r' || e == u'R') && esc.lineEnds == LineEnds::Escaped)
            cur += u'\r';
        else if (e == u'\\' || e == u',' || e == u';' || e == u':')
            cur += e;
        else {
            cur += c;
            cur += e;
        }
    }
    parts << cur;
    return parts;
}

LineEnds lineEndsOf(const QString& text) {
    bool crlf = false, lf = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                crlf = true;
                ++i;
            } else {
                return LineEnds::Escaped;
            }
        } else if (text[i] == u'\n') {
            lf = true;
        }
    }
    if (crlf && lf) return LineEnds::Escaped;
    return crlf ? LineEnds::CrLf : LineEnds::Lf;
}

QString escapeValue(const QString& text, LineEnds lineEnds) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
            case u'\\': out += QLatin1String("\\\\"); break;
            case u',': out += QLatin1String("\\,"); break;
            case u';': out += QLatin1String("\\;"); break;
            case u'\n': out += QLatin1String("\\n"); break;
            case u'\r':
                if (lineEnds == LineEnds::CrLf && i + 1 < text.size() && text[i + 1] == u'\n') {
                    out += QLatin1String("\\n");
                    ++i;
                } else {
                    out += QLatin1String("\\r");
                }
                break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace adr
