#include "app/start_main.h"

#include <QGuiApplication>

#include "app/load_colors.h"
#include "app/main_window.h"
#include "app/open_database.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/program_end.h"
#include "ui/busy_cursor.h"

namespace adr {

void START_MAIN() {
    // The boxes of the start-up, before the frame exists, carry the icon too.
    QGuiApplication::setWindowIcon(programIcon());
    installBusyCursor();
    initGlobals();
    OPEN_DATABASE();
    if (PROGRAM_ENDED()) return;
    LOAD_COLORS();
    if (PROGRAM_ENDED()) return;
    if (!SHOW_ADR_MAIN()) return;
    SHOW_ADR_LIST();
}

}  // namespace adr
