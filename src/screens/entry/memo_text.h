#pragma once

#include <QString>

class QPlainTextEdit;

namespace adr {

// The memo box's text as it is stored: every line break as "\r\n", every other
// character as typed (ui/memo_document.h). Unlike toPlainText() it keeps
// no-break spaces and the line and paragraph separators.
QString memoBoxText(const QPlainTextEdit& box);

// Keeps the memo as it was read, so storing an unedited memo writes back the
// very characters it was read with: the box shows a lone "\r" or "\n" as a
// line break like "\r\n", and gives back "\r\n".
class MemoKeeper {
  public:
    // Puts the stored text into the box and remembers both forms.
    void load(QPlainTextEdit& box, const QString& stored);
    // The stored text while the box shows it unchanged; else the box's text.
    QString textToStore(const QPlainTextEdit& box) const;

  private:
    QString stored_;
    QString shown_;
};

}  // namespace adr
