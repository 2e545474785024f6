#include "app/start_main.h"

#include <QGuiApplication>

#include "app/load_colors.h"
#include "app/main_window.h"
#include "app/open_database.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/program_end.h"
#include "store/list/first_list_read.h"
#include "store/list/person_list.h"
#include "ui/busy_cursor.h"

namespace adr {

void START_MAIN() {
    // The boxes of the start-up, before the frame exists, carry the icon too.
    QGuiApplication::setWindowIcon(programIcon());
    installBusyCursor();
    initGlobals();
    OPEN_DATABASE();
    if (PROGRAM_ENDED()) return;
    // The file is final now: the list's first read runs while the windows are built.
    beginFirstListRead(DB_CONNECT, PERSON_TABLE, PersonList::HEAD_ROWS);
    LOAD_COLORS();
    if (!PROGRAM_ENDED() && SHOW_ADR_MAIN()) SHOW_ADR_LIST();
    // Taken by the list when it was built; of no use otherwise.
    dropFirstListRead();
}

}  // namespace adr
