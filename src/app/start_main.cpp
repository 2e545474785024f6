#include "app/start_main.h"

#include "base/globals.h"
#include "base/program_end.h"
#include "app/screens.h"
#include "store/colors.h"
#include "store/open_database.h"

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
