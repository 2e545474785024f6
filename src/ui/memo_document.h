#pragma once

#include <QString>
#include <QStringView>

class QPlainTextEdit;
class QTextCursor;
class QTextDocument;

namespace adr {

// The memo box holds the memo's characters one for one. Its line breaks are
// the memo's line breaks ("\r\n"; a lone "\r" or "\n" read from a memo shows
// as one too). The characters the text document would take for line or
// paragraph ends (U+2028, U+2029, U+FDD0, U+FDD1) stand in it as small
// pictures of themselves, so they are stored as typed.

// True for the characters the box keeps as pictures.
bool isMemoPictured(QChar c);

// Replaces the box's text; the undo history starts afresh.
void setMemoText(QPlainTextEdit& box, const QString& text);

// The box's text, every line break as `lineBreak`.
QString memoText(const QTextDocument& document, QStringView lineBreak = u"\r\n");
// The characters from `from` to `to` (document positions).
QString memoTextBetween(const QTextDocument& document, int from, int to, QStringView lineBreak);

// Inserts `text` at the cursor (replacing its selection) as one undo step:
// "\r\n", "\r" and "\n" become line breaks, the pictured characters pictures.
void insertMemoText(QTextCursor& cursor, QStringView text);

// Lets the box draw the pictures, and makes it wrap anywhere in a line once a
// line grows long: the word wrap searches every line of a long line without
// spaces for a break point, which takes time with the square of its length.
void prepareMemoBox(QPlainTextEdit& box);

// Lines longer than this wrap anywhere.
constexpr int kLongMemoLine = 10000;

// Whether a line of `text` is longer than kLongMemoLine.
bool holdsLongLine(QStringView text);
// Wraps anywhere and leaves out shaping and kerning, for long lines.
void useLongLineMode(QPlainTextEdit& box);

}  // namespace adr
