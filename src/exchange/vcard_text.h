#pragma once

#include <QString>
#include <QStringList>

namespace adr {

// How line breaks of a value are written. Plain vCard has only "\n"; a memo
// with CR LF line ends says so in the parameter X-LINE-END=CRLF, and one that
// mixes them, or holds a CR of its own, writes CR as "\r" (X-LINE-END=ESCAPED).
// Readers that do not know the parameter ignore it and still see the lines.
enum class LineEnds { Lf, CrLf, Escaped };

struct Escapes {
    bool v21 = false;  // version 2.1 knows no backslash escapes but "\;"
    LineEnds lineEnds = LineEnds::Lf;
};

// The components of a value (one unless `structured`, split at ";"), with the
// escapes undone.
QStringList unescapeValue(const QString& value, const Escapes& esc, bool structured);

// The line-end form that writes `text` exactly.
LineEnds lineEndsOf(const QString& text);
// `text` with "\", ",", ";" and line breaks escaped for a version 4.0 value.
QString escapeValue(const QString& text, LineEnds lineEnds);

}  // namespace adr
