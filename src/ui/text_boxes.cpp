#include "ui/text_boxes.h"

#include <QFocusEvent>

#include "ui/text_utils.h"

namespace adr {

bool selectsAllOnFocus(Qt::FocusReason reason) {
    switch (reason) {
        case Qt::ActiveWindowFocusReason:  // the window is active again
        case Qt::PopupFocusReason:         // a message box or context menu closed
        case Qt::MenuBarFocusReason: return false;
        default: return true;
    }
}

void TextBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (selectsAllOnFocus(event->reason())) SELECT_ALL_TEXT(this);
}

void MemoBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (selectsAllOnFocus(event->reason())) SELECT_ALL_TEXT(this);
}

}  // namespace adr
