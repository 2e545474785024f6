/*
 * Gives GoogleTest a PrintTo overload for QString, which prints quoted text and cuts long strings,
 * adding their full length.
 */
#pragma once

#include <QString>
#include <ostream>
#include <string>

// Readable failures: texts as UTF-8 with their control characters escaped.
inline void PrintTo(const QString& s, std::ostream* os) {
    QString shown;
    for (QChar c : s) {
        // A newline (0x0a) comes out as \x0a, so each text stays on one line.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    *os << '"' << (s.size() > 200 ? shown.left(200) + QStringLiteral("...") : shown).toStdString()
        << '"' << (s.size() > 200 ? " (" + std::to_string(s.size()) + " units)" : "");
}
