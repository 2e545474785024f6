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
    initGlobals();
    // The list's first read runs while the fonts load and the windows are built; a
    // file the checks change or replace is read again by the list itself.
    beginFirstListRead(DB_CONNECT, PERSON_TABLE, PersonList::HEAD_ROWS);
    // The boxes of the start-up, before the frame exists, carry the icon too.
    QGuiApplication::setWindowIcon(programIcon());
    installBusyCursor();
    OPEN_DATABASE();
    if (!PROGRAM_ENDED()) LOAD_COLORS();
    if (!PROGRAM_ENDED() && SHOW_ADR_MAIN()) SHOW_ADR_LIST();
    // Taken by the list when it was built; of no use otherwise.
    dropFirstListRead();
}

}  // namespace adr
