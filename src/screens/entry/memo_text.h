#pragma once

#include <QString>

class QPlainTextEdit;

namespace adr {

// The memo box's text with every line break as "\n". Unlike toPlainText() it
// keeps no-break spaces.
QString memoBoxText(const QPlainTextEdit& box);

// The line end a stored memo uses: "\r\n" when it holds one (memos of the
// previous version), else "\n".
QString lineEndOf(const QString& stored);

// `text` (line breaks as "\n") with every line break written as `lineEnd`.
QString withLineEnds(const QString& text, const QString& lineEnd);

// Keeps the memo as it was read, so storing an unedited memo writes back the
// very characters it was read with: the box turns "\r\n" and a lone "\r" into
// paragraphs and gives back "\n".
class MemoKeeper {
  public:
    // Puts the stored text into the box and remembers both forms.
    void load(QPlainTextEdit& box, const QString& stored);
    // The stored text while the box shows it unchanged; else the box's text with
    // the stored text's line ends.
    QString textToStore(const QPlainTextEdit& box) const;

  private:
    QString stored_;
    QString shown_;
};

}  // namespace adr
