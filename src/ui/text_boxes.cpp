/*
 * Makes single-line and memo boxes select all their text when the focus arrives, except when it
 * merely comes back or the program has set a selection of its own. Each box owns a FocusReturn:
 * its focus-out handler records why the focus left, and its focus-in handler asks whether to
 * select. The functions that focus with a selection arm a one-time keep before moving the focus.
 * The memo box also takes over typed, composed and pasted text where the document would alter
 * characters, and sends it through one insertion path.
 */
#include "ui/text_boxes.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <algorithm>

#include "ui/input_method.h"
#include "ui/memo_document.h"
#include "ui/text_utils.h"

namespace adr {

namespace {

// The focus leaves or returns with the window's activation or with a popup.
bool windowOrPopup(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
           reason == Qt::MenuBarFocusReason;
}

}  // namespace

bool selectsAllOnFocus(Qt::FocusReason reason, bool cameBack) {
    // Both conditions are needed: a window activation after the focus had moved on by Tab still
    // selects, and so does a Tab into a box last left for a popup.
    return !(cameBack && windowOrPopup(reason));
}

void FocusReturn::focusOut(Qt::FocusReason reason) { away_ = windowOrPopup(reason); }

bool FocusReturn::focusIn(Qt::FocusReason reason) {
    // The keep is used up by the first focus-in, whatever its reason, so it cannot suppress a
    // later selection.
    const bool keep = keep_;
    keep_ = false;
    // Tab or a click chose the box anew: that selects as always.
    const bool chosen = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                        reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
    // A keep wins over every reason except a deliberate choice of the box. With no keep, the way
    // the focus was lost decides.
    const bool selects = (keep && !chosen) ? false : selectsAllOnFocus(reason, away_);
    away_ = false;
    return selects;
}

void focusWithSelection(QWidget* box, int start, int length) {
    if (auto* line = qobject_cast<TextBox*>(box))
        line->focusWithSelection(start, length);
    else if (auto* memo = qobject_cast<MemoBox*>(box))
        memo->focusWithSelection(start, length);
    else if (box)
        box->setFocus();
}

void focusOnCharacter(QWidget* box, QChar c) {
    if (auto* line = qobject_cast<TextBox*>(box)) {
        const qsizetype at = line->text().indexOf(c);
        // indexOf gives -1 when the character is absent; the code then falls through to the plain
        // setFocus at the end.
        if (at >= 0) {
            line->focusWithSelection(static_cast<int>(at), 1);
            return;
        }
    } else if (auto* memo = qobject_cast<MemoBox*>(box)) {
        const QTextCursor found =
            memo->document()->find(QString(c), 0, QTextDocument::FindCaseSensitively);
        if (!found.isNull()) {
            memo->focusWithSelection(found.selectionStart(),
                                     found.selectionEnd() - found.selectionStart());
            return;
        }
    }
    // setFocus without a reason means OtherFocusReason, which selects the whole text when the box
    // gains the focus.
    if (box) box->setFocus();
}

void TextBox::focusWithSelection(int start, int length) {
    // Must come before setFocus: in an active window the focus-in is handled inside that call and
    // would select everything. In an inactive window it comes only on activation, and the keep
    // waits for it.
    focusReturn_.keepSelection();
    setFocus(Qt::OtherFocusReason);
    setSelection(start, length);
    // Had the box the focus already, no focus-in came to take the keep.
    if (hasFocus()) focusReturn_.dropKeep();
}

void MemoBox::focusWithSelection(int start, int length) {
    focusReturn_.keepSelection();
    setFocus(Qt::OtherFocusReason);
    QTextCursor c = textCursor();
    // The anchor goes to the start and the cursor to the end, so the selection extends forward
    // from `start`.
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
    if (hasFocus()) focusReturn_.dropKeep();
}

void TextBox::focusInEvent(QFocusEvent* event) {
    // The base class goes first because QLineEdit makes or drops selections itself on focus-in;
    // the choice made here has to be the last one.
    QLineEdit::focusInEvent(event);
    if (focusReturn_.focusIn(event->reason())) SELECT_ALL_TEXT(this);
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    focusReturn_.focusOut(event->reason());
    QLineEdit::focusOutEvent(event);
    // The input method ends a composition when the focus leaves; should it not, the
    // box's text is what it is.
    if (composing_) {
        // Cleared before the signal, so a slot that asks composing() already gets false.
        composing_ = false;
        emit compositionEnded();
    }
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodAnswer(this, query, QLineEdit::inputMethodQuery(query));
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    return inputMethodAnswer(this, query, QLineEdit::inputMethodQuery(query, argument));
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    // The old state is needed because the signal marks only the change from composing to not
    // composing; a commit with no preedit before it emits nothing.
    const bool was = composing_;
    // Set first: the text a commit changes is reported from within the event.
    composing_ = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
    if (was && !composing_) emit compositionEnded();
}

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent) { prepareMemoBox(*this); }

QVariant MemoBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodAnswer(this, query, QPlainTextEdit::inputMethodQuery(query));
}

QVariant MemoBox::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    return inputMethodAnswer(this, query, QPlainTextEdit::inputMethodQuery(query, argument));
}

namespace {

bool holdsPictured(QStringView text) {
    return std::any_of(text.begin(), text.end(), isMemoPictured);
}

}  // namespace

void MemoBox::insertAtCursor(QStringView text) {
    // textCursor() returns a copy, so the moved cursor has to be set back on the box after the
    // insertion.
    QTextCursor cursor = textCursor();
    insertMemoText(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MemoBox::keyPressEvent(QKeyEvent* event) {
    // The document would take these characters for the end of a line.
    if (!isReadOnly() && holdsPictured(event->text()) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        insertAtCursor(event->text());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MemoBox::inputMethodEvent(QInputMethodEvent* event) {
    // An event that replaces text around the cursor goes to the base class whole, as
    // insertAtCursor only inserts at the cursor.
    if (isReadOnly() || !holdsPictured(event->commitString()) || event->replacementLength() != 0) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // Commit the text ourselves; the rest of the event (the composition) goes on as usual.
    insertAtCursor(event->commitString());
    // Built without the commit string, which is already in the document; passing on the original
    // event would insert it twice.
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&rest);
    event->accept();
}

void MemoBox::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    // Before the text goes in, so a long line is laid out once.
    if (holdsLongLine(text)) useLongLineMode(*this);
    insertAtCursor(text);
}

QMimeData* MemoBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* mime = new QMimeData;
    // Only plain text is offered, with "\n" between lines. The caller takes ownership of the
    // returned object.
    mime->setText(
        memoTextBetween(*document(), cursor.selectionStart(), cursor.selectionEnd(), u"\n"));
    return mime;
}

void MemoBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (focusReturn_.focusIn(event->reason())) SELECT_ALL_TEXT(this);
}

void MemoBox::focusOutEvent(QFocusEvent* event) {
    focusReturn_.focusOut(event->reason());
    QPlainTextEdit::focusOutEvent(event);
}

}  // namespace adr
