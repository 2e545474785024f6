#include "app/screens.h"

#include <QMdiArea>
#include <QPointer>
#include <memory>

#include "app/main_window.h"
#include "base/program_end.h"
#include "screens/colour/adr_colr.h"
#include "screens/entry/adr_ment.h"
#include "screens/list/adr_list.h"

namespace adr {

namespace {

std::unique_ptr<AdrMain> frame;
QPointer<AdrList> list;

template <typename Screen>
void showNew() {
    if (!frame) return;
    auto* screen = new Screen();
    screen->load();
    if (PROGRAM_ENDED()) return;
    frame->openChild(screen);
}

}  // namespace

AdrMain* ADR_MAIN_FORM() { return frame.get(); }

AdrList* ADR_LIST_FORM() { return list.data(); }

bool SHOW_ADR_MAIN() {
    frame = std::make_unique<AdrMain>();
    if (!frame->load()) return false;
    frame->show();
    return true;
}

void SHOW_ADR_LIST() {
    if (!frame) return;
    if (list) {
        frame->openChild(list);
        return;
    }
    auto* screen = new AdrList();
    list = screen;
    screen->load();
    if (PROGRAM_ENDED()) return;
    frame->openChild(screen);
    screen->afterShown();
}

void UNLOAD_ADR_LIST() {
    if (frame && list) frame->closeChild(list);
    list = nullptr;
}

void SHOW_ADR_MENT() { showNew<AdrMent>(); }

void SHOW_ADR_COLR() { showNew<AdrColr>(); }

void CLOSE_SCREEN(ChildScreen* screen) {
    if (!frame || !screen) return;
    if (screen == list) list = nullptr;
    frame->closeChild(screen);
}

void DISCARD_WINDOWS() {
    list = nullptr;
    frame.reset();
}

}  // namespace adr
