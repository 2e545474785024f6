#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace adr {

// Line breaks in a value are written as "\n", whatever they were; the parameter
// X-LINE-END says which they were when not all CR LF: one word for all of them
// ("LF", "CR") or one per break in order ("CRLF,LF,CR"). Without it a break is
// CR LF, as every memo keeps its breaks. Files of earlier versions also wrote
// X-LINE-END=ESCAPED, with "\r" for a CR of its own.
struct Escapes {
    bool v21 = false;            // version 2.1 knows no backslash escapes but "\;"
    QList<QByteArray> lineEnds;  // the words of X-LINE-END, upper case
};

// The components of a value (one unless `structured`, split at ";"), with the
// escapes undone and every line break, escaped or raw, as X-LINE-END says.
QStringList unescapeValue(const QString& value, const Escapes& esc, bool structured);

// A text as a version 4.0 value that any reader sees as plain text.
struct VCardValue {
    QString text;          // "\", ",", ";" escaped, breaks as "\n", no control characters
    QByteArray lineEnds;   // for X-LINE-END; empty when every break is CR LF
    bool dropped = false;  // control characters were left out of `text`
};
VCardValue vcardValue(const QString& text);

// Control characters have no place in a text value; a tab is white space.
bool isControlCharacter(QChar c);

}  // namespace adr
