#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

namespace adr {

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
