/*
 * Sets a box up for Japanese or plain typing and adjusts its answers to input-method queries to
 * match. The widget attribute written by setInputMode is the only state, and inputMethodAnswer
 * reads it back.
 */
#include "ui/input_method.h"

#include <QLocale>
#include <QWidget>

namespace adr {

namespace {

// A phone or contact line: digits first, letters too, nothing guessed or capitalised.
constexpr Qt::InputMethodHints kPlainHints =
    Qt::ImhPreferNumbers | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;

}  // namespace

void setInputMode(QWidget* box, InputMode mode) {
    const bool on = mode == InputMode::Japanese;
    box->setAttribute(Qt::WA_InputMethodEnabled, on);
    // Replaces the whole set of hints, including those set elsewhere.
    box->setInputMethodHints(on ? Qt::ImhNone : kPlainHints);
}

QVariant inputMethodAnswer(const QWidget* box, Qt::InputMethodQuery query, const QVariant& own) {
    const bool on = box->testAttribute(Qt::WA_InputMethodEnabled);
    switch (query) {
        case Qt::ImEnabled: return on && own.toBool();
        case Qt::ImPreferredLanguage:
            // The language is filled in only where the widget class gives none.
            if (on && !own.isValid()) return QLocale(QLocale::Japanese, QLocale::Japan);
            return own;
        default: return own;
    }
}

}  // namespace adr
