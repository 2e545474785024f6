#pragma once

#include <QVariant>

class QWidget;

namespace adr {

// What a box asks of the input method while it has the focus. Qt cannot switch
// an input method (ibus, fcitx) into hiragana: a Japanese box keeps it on and
// says that Japanese is typed there; the mode stays the user's choice.
enum class InputMode {
    Japanese,
    Off,  // keys are typed as they are, and no composition can take them
};

void setInputMode(QWidget* box, InputMode mode);

// A box's answer to an input-method query, given what its widget class answers:
// a box in the Off mode refuses the input method, which the line edit by itself
// does not.
QVariant inputMethodAnswer(const QWidget* box, Qt::InputMethodQuery query, const QVariant& own);

}  // namespace adr
