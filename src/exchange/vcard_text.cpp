/*
 * Translates between plain text and the escaped text of a vCard value, in both directions.
 * vcardValue() writes each line break as "\n" and records its kind in words; unescapeValue() uses
 * such words to restore the breaks. For that it counts the breaks first, then replaces them in a
 * second pass, and both passes must agree on what a break is.
 */
#include "exchange/vcard_text.h"

#include <algorithm>

namespace adr {

namespace {

// Any other word, CRLF included, gives CR LF.
QString breakText(const QByteArray& word) {
    if (word == "LF") return QStringLiteral("\n");
    if (word == "CR") return QStringLiteral("\r");
    return QStringLiteral("\r\n");
}

// The line breaks of a value, raw or escaped.
int countBreaks(const QString& value, bool v21) {
    int breaks = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n') ++i;
            ++breaks;
        } else if (!v21 && c == u'\\' && i + 1 < value.size()) {
            // Stepping over the pair keeps an escaped backslash followed by "n" from counting as a
            // break.
            ++i;  // the escaped character
            if (value[i] == u'n' || value[i] == u'N') ++breaks;
        }
    }
    return breaks;
}

}  // namespace

QStringList unescapeValue(const QString& value, const Escapes& esc, bool structured) {
    const bool legacy = esc.lineEnds.size() == 1 && esc.lineEnds.front() == "ESCAPED";
    // One word for every break, one word per break, or else CR LF.
    const int breaks = countBreaks(value, esc.v21);
    // Three breaks with "CRLF,LF,CR" take one word each by index `n`. If the number of words
    // doesn't match, none can be assigned and each break becomes CR LF.
    const auto breakAt = [&](int n) {
        if (legacy) return QStringLiteral("\n");
        if (esc.lineEnds.size() == 1) return breakText(esc.lineEnds.front());
        if (esc.lineEnds.size() == breaks) return breakText(esc.lineEnds[n]);
        return QStringLiteral("\r\n");
    };

    QStringList parts;
    QString cur;
    cur.reserve(value.size());
    int breakNumber = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const bool escapedBreak = !esc.v21 && c == u'\\' && i + 1 < value.size() &&
                                  (value[i + 1] == u'n' || value[i + 1] == u'N');
        if (c == u'\r' || c == u'\n' || escapedBreak) {
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n') ++i;
            if (escapedBreak) ++i;
            cur += breakAt(breakNumber++);
            continue;
        }
        // An escaped semicolon doesn't get here, as the code below consumes it with its backslash.
        if (c == u';' && structured) {
            parts << cur;
            cur.clear();
            continue;
        }
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            cur += c;
            continue;
        }
        const QChar e = value[i + 1];
        if (esc.v21) {
            // Other backslashes of version 2.1 are plain text, so "C:\new" stays whole.
            if (e == u';' && structured) {
                cur += e;
                ++i;
            } else {
                cur += c;
            }
            continue;
        }
        ++i;
        if ((e == u'r' || e == u'R') && legacy)
            cur += u'\r';
        else if (e == u'\\' || e == u',' || e == u';' || e == u':')
            cur += e;
        else {
            // An unknown escape keeps its backslash, so no text is lost.
            cur += c;
            cur += e;
        }
    }
    // The last component has no separator after it; an empty value thus gives one empty part.
    parts << cur;
    return parts;
}

bool isControlCharacter(QChar c) { return c.category() == QChar::Other_Control && c != u'\t'; }

// "a", CR LF, "b", LF, "c" gives the text "a\nb\nc" and the line ends "CRLF,LF".
VCardValue vcardValue(const QString& text) {
    VCardValue v;
    v.text.reserve(text.size() + 8);
    QList<QByteArray> ends;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
            case u'\\': v.text += QLatin1String("\\\\"); break;
            case u',': v.text += QLatin1String("\\,"); break;
            case u';': v.text += QLatin1String("\\;"); break;
            case u'\n':
                v.text += QLatin1String("\\n");
                ends << "LF";
                break;
            case u'\r':
                v.text += QLatin1String("\\n");
                if (i + 1 < text.size() && text[i + 1] == u'\n') {
                    ends << "CRLF";
                    ++i;
                } else {
                    ends << "CR";
                }
                break;
            default:
                // CR and LF are control characters too, but the cases above have already taken
                // them.
                if (isControlCharacter(c))
                    v.dropped = true;
                else
                    v.text += c;
        }
    }
    // True for a text without breaks, so ends.front() below is not reached with an empty list.
    const bool allCrLf =
        std::all_of(ends.begin(), ends.end(), [](const QByteArray& e) { return e == "CRLF"; });
    const bool allSame = std::all_of(ends.begin(), ends.end(),
                                     [&](const QByteArray& e) { return e == ends.front(); });
    if (!allCrLf) v.lineEnds = allSame ? ends.front() : ends.join(',');
    return v;
}

}  // namespace adr
