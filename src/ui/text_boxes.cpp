#include "ui/text_boxes.h"

#include "ui/text_utils.h"

namespace adr {

void TextBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    SELECT_ALL_TEXT(this);
}

void MemoBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    SELECT_ALL_TEXT(this);
}

}  // namespace adr
