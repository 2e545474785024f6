#include "app/start_main.h"

#include "app/load_colors.h"
#include "app/open_database.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/program_end.h"

namespace adr {

void START_MAIN() {
    initGlobals();
    OPEN_DATABASE();
    if (PROGRAM_ENDED()) return;
    LOAD_COLORS();
    if (PROGRAM_ENDED()) return;
    if (!SHOW_ADR_MAIN()) return;
    SHOW_ADR_LIST();
}

}  // namespace adr
