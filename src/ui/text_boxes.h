#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

namespace adr {

// Whether a box that receives the focus for `reason` selects its whole text.
// `cameBack`: the box lost the focus last only because its window was left or
// a message box or menu opened. Focus that comes from elsewhere in the program
// selects (Tab, a click, the program moving it); focus that comes back to the
// box, because its window is active again or a message box or menu has closed,
// leaves the text as the user left it.
bool selectsAllOnFocus(Qt::FocusReason reason, bool cameBack);

// Remembers how a box lost the focus, to tell a return from a new arrival.
class FocusReturn {
  public:
    void focusOut(Qt::FocusReason reason);
    // Whether to select all; to be called on every focus-in.
    bool focusIn(Qt::FocusReason reason);
    // The program has set a selection of its own: the focus-in that brings the box
    // the focus with it, now or when its window is active again, keeps it.
    void keepSelection() { keep_ = true; }
    void dropKeep() { keep_ = false; }

  private:
    bool away_ = false;
    bool keep_ = false;
};

// Gives `box` (a TextBox or MemoBox) the focus with only [start, start + length)
// selected, in the box's own positions (the text's UTF-16 units; the memo's
// document positions).
void focusWithSelection(QWidget* box, int start, int length);
// The same, on the first `c` of the box's text; the whole text when it holds none.
void focusOnCharacter(QWidget* box, QChar c);

// Text boxes select their whole text when they receive the focus, so typing
// replaces it.
class TextBox : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;

    // Both ways an input method asks: by event, and by this call.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

    // Whether the input method is composing in the box: its preedit is not text yet.
    bool composing() const { return composing_; }

    void focusWithSelection(int start, int length);

  signals:
    // The composition was committed or given up.
    void compositionEnded();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    FocusReturn focusReturn_;
    bool composing_ = false;
};

// The memo box keeps every character typed or pasted into it as it is, and
// every line break as a line break (ui/memo_document.h).
class MemoBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit MemoBox(QWidget* parent = nullptr);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;
    void focusWithSelection(int start, int length);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

  private:
    void insertAtCursor(QStringView text);
    FocusReturn focusReturn_;
};

}  // namespace adr
