#include "ui/text_utils.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>

#include "base/messages.h"
#include "base/trim.h"
#include "base/util_globals.h"

namespace adr {

namespace {

// Bytes a character takes in code page 932: ASCII, half-width katakana and the
// five characters Windows gives single bytes (U+0080 and U+F8F0-U+F8F3) one,
// everything else two. A character the code page cannot hold (an emoji, a rare
// kanji) also counts as two and is kept as it is, never replaced.
int bytesOf(char32_t c) {
    return (c <= 0x80 || (c >= 0xFF61 && c <= 0xFF9F) || (c >= 0xF8F0 && c <= 0xF8F3)) ? 1 : 2;
}

// Calls f(charStart, charLength, byteStart, byteCount) for every character;
// byte positions count from 1.
template <typename F>
void walk(QStringView text, F&& f) {
    std::int32_t bytePos = 1;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype units = 1;
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        const int bytes = bytesOf(c);
        f(i, units, bytePos, bytes);
        bytePos += bytes;
        i += units;
    }
}

}  // namespace

std::int32_t LEN_BYTES(QStringView text) {
    std::int32_t total = 0;
    walk(text, [&](qsizetype, qsizetype, std::int32_t, int bytes) { total += bytes; });
    return total;
}

QString MID_BYTES(QStringView text, std::int32_t start, std::int32_t length) {
    QString out;
    if (length <= 0) return out;
    const std::int64_t last = std::int64_t(start) + length - 1;
    // A character cut by either end of the range is left out.
    walk(text, [&](qsizetype at, qsizetype units, std::int32_t bytePos, int bytes) {
        if (bytePos >= start && bytePos + bytes - 1 <= last) out += text.mid(at, units);
    });
    return out;
}

QString RIGHT_BYTES(QStringView text, std::int32_t count) {
    if (count <= 0) return {};
    const std::int32_t total = LEN_BYTES(text);
    if (count >= total) return text.toString();
    return MID_BYTES(text, total - count + 1, count);
}

void SELECT_ALL_TEXT(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        const QString t = line->text();
        // The byte count reaches at least to the end of the text; never past it.
        line->setSelection(0, static_cast<int>(std::min<qsizetype>(LEN_BYTES(t), t.size())));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        QTextCursor c = plain->textCursor();
        const QString t = plain->toPlainText();
        c.setPosition(0);
        c.setPosition(static_cast<int>(std::min<qsizetype>(LEN_BYTES(t), t.size())),
                      QTextCursor::KeepAnchor);
        plain->setTextCursor(c);
    }
}

std::int16_t CHECK_QUOTE_BAR(const QString& text) {
    if (text.contains(QLatin1Char('\''))) {
        MSG(QStringLiteral("ANKの(')は使用できません"));
        return 1;
    }
    if (text.contains(QLatin1Char('|'))) {
        MSG(QStringLiteral("ANKの(|)は使用できません"));
        return 1;
    }
    return 0;
}

std::int16_t PARSE_TERMS(const QString& text) {
    SEARCH_TERMS = QStringList{QString()};
    if (trimSpaces(text).isEmpty()) return 0;

    // Separators are single-byte characters; a double-byte character (such as
    // "ポ", whose second byte in code page 932 equals "|") never is one.
    const qsizetype apostrophes = text.count(QLatin1Char('\''));
    const qsizetype bars = text.count(QLatin1Char('|'));
    if (apostrophes > 0 && bars > 0) {
        MSG(QStringLiteral("抽出条件に(')と(|)はどちらか一方しか指定できません"));
        return 1;
    }
    if (apostrophes == 0 && bars == 0) {
        SEARCH_TERMS.append(text);
        SEARCH_JOIN.clear();
        return 0;
    }
    const QChar separator = apostrophes > 0 ? QLatin1Char('\'') : QLatin1Char('|');
    // Words stand exactly as between the separators: untrimmed, possibly empty.
    SEARCH_TERMS.append(text.split(separator, Qt::KeepEmptyParts));
    SEARCH_JOIN = apostrophes > 0 ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    return 0;
}

std::int16_t CHECK_FORM_TEXT(const ControlList& controls, const QString& extractionName,
                             int& failedPosition) {
    for (int p = 0; p < controls.count(); ++p) {
        const Control& c = controls.at(p);
        if (c.kind != ControlKind::TextBox && c.kind != ControlKind::ComboBox) continue;
        const QString text = trimSpaces(controlText(c));
        const bool extraction = !extractionName.isEmpty() && c.name == extractionName;
        if ((extraction ? PARSE_TERMS(text) : CHECK_QUOTE_BAR(text)) != 0) {
            failedPosition = p;
            return 1;
        }
    }
    return 0;
}

}  // namespace adr
