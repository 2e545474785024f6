/*
 * Carries memo text into and out of a plain text box without losing characters that the text
 * document reserves for itself. insertMemoText turns line breaks into blocks and each reserved
 * character into an inline object whose format stores the code; memoTextBetween reads the blocks
 * and objects back into characters. CharacterPicture draws those objects once prepareMemoBox has
 * registered it with the document's layout. Long lines move the box to a cheaper wrap and font,
 * either before a text is set or when an edit makes a line long.
 */
#include "ui/memo_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <algorithm>

namespace adr {

namespace {

// The first marks a format as a picture, the second is the property holding its character code.
// insertMemoText writes both; drawing and reading back depend on them.
constexpr int kPictureObject = QTextFormat::UserObject + 28;
constexpr int kPicturedCode = QTextFormat::UserProperty + 28;

// A pictured character: a thin frame around its code in hex.
class CharacterPicture final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
  public:
    using QObject::QObject;

    // The width is measured on a sample code. All pictured codes have four hex digits, so one
    // sample serves them all. The height is that of the full-size font, which keeps a picture from
    // making its line taller.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        const QFontMetricsF metrics(smallFont(format));
        return {metrics.horizontalAdvance(QStringLiteral("FDD0")) + 4,
                QFontMetricsF(format.toCharFormat().font()).height()};
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override {
        // The painter is shared with the rest of the text, so the font change must be undone
        // afterwards.
        painter->save();
        painter->setFont(smallFont(format));
        const QRectF frame = rect.adjusted(0.5, 1.5, -1.5, -1.5);
        painter->drawRect(frame);
        painter->drawText(frame, Qt::AlignCenter,
                          QString::number(format.intProperty(kPicturedCode), 16).toUpper());
        painter->restore();
    }

  private:
    static QFont smallFont(const QTextFormat& format) {
        QFont f = format.toCharFormat().font();
        // A font set in pixels reports a point size of -1 and is left at its full size; a 10 point
        // font becomes 6 point.
        if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.6);
        return f;
    }
};

bool isPicture(const QTextCharFormat& format) { return format.objectType() == kPictureObject; }

// Text typed after a picture takes the picture's format; strip it.
QTextCharFormat textFormat(QTextCharFormat format) {
    format.clearProperty(QTextFormat::ObjectType);
    format.clearProperty(kPicturedCode);
    return format;
}

}  // namespace

// Shaping and kerning are what take the time in laying out a long line, and
// add little to plain Latin and Japanese text.
void useLongLineMode(QPlainTextEdit& box) {
    // The wrap mode doubles as the mark that the switch was made. A box set to WrapAnywhere by
    // other means would keep its shaping and kerning, and nothing here switches back when the text
    // gets short again.
    if (box.wordWrapMode() == QTextOption::WrapAnywhere) return;
    box.setWordWrapMode(QTextOption::WrapAnywhere);
    QFont font = box.font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    box.setFont(font);
}

namespace {

void wrapAnywhereOnceALineIsLong(QPlainTextEdit& box) {
    QTextDocument* document = box.document();
    QObject::connect(document, &QTextDocument::contentsChange, &box,
                     [&box, document](int position, int, int added) {
                         // Only the blocks touched by the change are checked, from the one at its
                         // start to the one at its end, so typing in a large memo does not scan it
                         // all. If the end lies past the document, last is invalid and the loop
                         // runs to the final block.
                         if (added <= 0 || box.wordWrapMode() == QTextOption::WrapAnywhere) return;
                         const QTextBlock last = document->findBlock(position + added);
                         for (QTextBlock b = document->findBlock(position); b.isValid();
                              b = b.next()) {
                             if (b.length() > kLongMemoLine) {
                                 // Before the layout of the change, so the long
                                 // line is laid out only the fast way.
                                 useLongLineMode(box);
                                 return;
                             }
                             if (b == last) return;
                         }
                     });
}

}  // namespace

// A code added here needs no change in insertion or reading, since the value travels in the
// format. One with more than four hex digits cannot occur, as a QChar holds 16 bits.
bool isMemoPictured(QChar c) {
    switch (c.unicode()) {
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
        case 0xFDD0:
        case 0xFDD1: return true;
        default: return false;
    }
}

// Plain characters are gathered into runs and inserted together when a break or pictured character
// ends the run. For "ab\r\ncd", the "\r" at 2 flushes "ab", the index steps over "\n" to 3, a
// block is inserted and the next run starts at 4; the flush after the loop adds "cd".
void insertMemoText(QTextCursor& cursor, QStringView text) {
    // The edit block also holds back the change signal until the end, so the long-line check sees
    // the insertion as one change.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            cursor.insertText(text.sliced(runStart, end - runStart).toString(),
                              textFormat(cursor.charFormat()));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            flush(i);
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            cursor.insertBlock();
            runStart = i + 1;
        } else if (isMemoPictured(c)) {
            flush(i);
            // Cleaned first because the cursor may stand right after another picture and carry its
            // code.
            QTextCharFormat picture = textFormat(cursor.charFormat());
            picture.setObjectType(kPictureObject);
            picture.setProperty(kPicturedCode, static_cast<int>(c.unicode()));
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), picture);
            runStart = i + 1;
        }
    }
    flush(text.size());
    cursor.endEditBlock();
}

// Counts from the last break, so a line of exactly 10000 characters is not long; the next
// character, at offset 10000, makes it so.
bool holdsLongLine(QStringView text) {
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n')
            lineStart = i + 1;
        else if (i - lineStart >= kLongMemoLine)
            return true;
    }
    return false;
}

namespace {

void putMemoText(QPlainTextEdit& box, const QString& text) {
    if (std::none_of(text.begin(), text.end(), isMemoPictured)) {
        box.setPlainText(text);  // breaks "\r\n", "\r" and "\n" the same way
        return;
    }
    box.clear();
    QTextDocument* document = box.document();
    // Keeps the filling out of the undo history, so undo cannot take the user back to an empty or
    // half-filled box.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    insertMemoText(cursor, text);
    document->setUndoRedoEnabled(true);
    // Inserting through a cursor marks the document as modified. Clearing the mark and moving to
    // the start leave the box as setPlainText does on the other path.
    document->setModified(false);
    box.moveCursor(QTextCursor::Start);
}

}  // namespace

void setMemoText(QPlainTextEdit& box, const QString& text) {
    // Chosen before the text goes in, so the long line is laid out the fast way only.
    if (holdsLongLine(text)) useLongLineMode(box);
    putMemoText(box, text);
}

// The range includes from and excludes to, and a break takes one position whatever the length of
// lineBreak. With lines "ab" and "cd", the positions are a 0, b 1, break 2, c 3, d 4, so 1 to 4
// gives "b", a break and "c".
QString memoTextBetween(const QTextDocument& document, int from, int to, QStringView lineBreak) {
    QString out;
    if (to <= from) return out;
    out.reserve(to - from);
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (end <= start) continue;
            if (isPicture(fragment.charFormat())) {
                const QChar code(
                    static_cast<char16_t>(fragment.charFormat().intProperty(kPicturedCode)));
                // Equal pictures side by side share a format and can form one fragment, so the
                // code is repeated for each position in the range.
                out += QString(end - start, code);
                continue;
            }
            const QString piece = fragment.text().mid(start - fragment.position(), end - start);
            // Shift+Return puts a line separator into the line: a line break.
            if (!piece.contains(QChar::LineSeparator)) {
                out += piece;
                continue;
            }
            for (const QChar c : piece) {
                if (c == QChar::LineSeparator)
                    out += lineBreak;
                else
                    out += c;
            }
        }
        // The line break is the last position of its line.
        const int breakAt = block.position() + block.length() - 1;
        // The last block ends without a break of its own, so none is added after it.
        if (block.next().isValid() && breakAt >= from && breakAt < to) out += lineBreak;
    }
    return out;
}

QString memoText(const QTextDocument& document, QStringView lineBreak) {
    // characterCount includes the end of the last block, which is not memo text. An empty document
    // counts 1 and gives the range 0 to 0, an empty string.
    return memoTextBetween(document, 0, document.characterCount() - 1, lineBreak);
}

// The handler and the long-line check are tied to the box's present document and its layout, so a
// box given another document has to be prepared again. The box owns the handler.
void prepareMemoBox(QPlainTextEdit& box) {
    box.document()->documentLayout()->registerHandler(kPictureObject, new CharacterPicture(&box));
    wrapAnywhereOnceALineIsLong(box);
}

}  // namespace adr

#include "memo_document.moc"
