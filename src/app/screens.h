#pragma once

namespace adr {

class AdrMain;
class AdrList;
class ChildScreen;

// The program's windows, as the screens reach each other.
AdrMain* ADR_MAIN_FORM();  // the frame, or nullptr before it is shown
AdrList* ADR_LIST_FORM();  // the loaded list screen, or nullptr

// Loads the frame and shows it; false when its load ended the program.
bool SHOW_ADR_MAIN();
// Loads the list screen if it is not loaded, and brings it to the front.
void SHOW_ADR_LIST();
void UNLOAD_ADR_LIST();
void SHOW_ADR_MENT();
void SHOW_ADR_COLR();
// Closes a child screen (the entry and colour screens close themselves).
void CLOSE_SCREEN(ChildScreen* screen);

// Drops every window without running handlers (tests, between cases).
void DISCARD_WINDOWS();

}  // namespace adr
