#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

namespace adr {

// Whether a box that receives the focus for `reason` selects its whole text.
// Only focus that comes from elsewhere in the program does (Tab, a click, the
// program moving it); focus that comes back to the box, because its window is
// active again or a message box or menu has closed, leaves the text as the
// user left it.
bool selectsAllOnFocus(Qt::FocusReason reason);

// Text boxes select their whole text when they receive the focus, so typing
// replaces it.
class TextBox : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;

  protected:
    void focusInEvent(QFocusEvent* event) override;
};

class MemoBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    using QPlainTextEdit::QPlainTextEdit;

  protected:
    void focusInEvent(QFocusEvent* event) override;
};

}  // namespace adr
