#pragma once

#include <QString>
#include <Qt>

namespace adr {

class ChildScreen;

struct HelpEntry {
    QString first;
    QString second;  // empty for a one-line entry
    QString title;
};

// The help entry of a control ("" for the screen itself) of a screen, by the
// control's name without index; nullptr when it has none.
const HelpEntry* helpEntry(const QString& screen, const QString& control);

// Shows the entry when the button is the right one and the modifiers are Shift
// alone; true when it was shown.
bool CONTEXT_HELP(const HelpEntry& entry, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

// Serves the help on the screen and on every control of its list that has an entry.
void installContextHelp(ChildScreen& screen);

}  // namespace adr
