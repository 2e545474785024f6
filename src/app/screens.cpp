#include "app/screens.h"

#include <QMdiArea>
#include <QPointer>
#include <memory>

#include "app/background_sync.h"
#include "app/import_offer.h"
#include "app/load_colors.h"
#include "app/main_window.h"
#include "base/globals.h"
#include "base/program_end.h"
#include "base/util_globals.h"
#include "screens/colour/adr_colr.h"
#include "screens/entry/adr_ment.h"
#include "screens/list/adr_list.h"
#include "store/colors.h"
#include "ui/message_boxes.h"
#include "ui/twips.h"

namespace adr {

namespace {

std::unique_ptr<AdrMain> frame;
QPointer<AdrList> list;

QSize clientSize() {
    return {toPixels(frame->clientWidthTwips()), toPixels(frame->clientHeightTwips())};
}

// After a store or delete: the list is rebuilt standing on `name`, then the entry closes.
void returnToList(AdrMent* entry, const QString& name) {
    SYNC_AFTER_STORE();
    JUMP_NAME = name;
    JUMP_PENDING = 1;
    UNLOAD_ADR_LIST();
    SHOW_ADR_LIST();
    if (PROGRAM_ENDED()) return;
    CLOSE_SCREEN(entry);
}

// After the colours are stored: a new list is built in them, then the colour screen closes.
void rebuildListInNewColours(AdrColr* colours) {
    UNLOAD_ADR_LIST();
    LOAD_COLORS();
    if (PROGRAM_ENDED()) return;
    SHOW_ADR_LIST();
    CLOSE_SCREEN(colours);
}

// Back from the colour screen: the list underneath takes the focus in its extraction box.
void backFromColours(AdrColr* colours) {
    CLOSE_SCREEN(colours);
    if (list) list->focusExtractionBox();
}

void wire(AdrMent* entry) {
    QObject::connect(entry, &AdrMent::entryChanged, entry,
                     [entry](const QString& name) { returnToList(entry, name); });
    QObject::connect(entry, &AdrMent::backRequested, entry, [entry] { CLOSE_SCREEN(entry); });
}

void wire(AdrColr* colours) {
    QObject::connect(colours, &AdrColr::coloursStored, colours,
                     [colours] { rebuildListInNewColours(colours); });
    QObject::connect(colours, &AdrColr::backRequested, colours,
                     [colours] { backFromColours(colours); });
}

void wire(AdrList* screen) {
    QObject::connect(screen, &AdrList::entryRequested, screen, [] { SHOW_ADR_MENT(); });
    QObject::connect(screen, &AdrList::colourSettingsRequested, screen, [] { SHOW_ADR_COLR(); });
    // Asked once the drop is over: the list it landed on is rebuilt.
    QObject::connect(screen, &AdrList::importFilesDropped, screen, &OFFER_IMPORT_LATER);
}

template <typename Screen>
void showNew() {
    if (!frame) return;
    auto* screen = new Screen();
    wire(screen);
    screen->setClientSize(clientSize());
    screen->load();
    if (PROGRAM_ENDED()) return;
    frame->openChild(screen);
}

}  // namespace

AdrMain* ADR_MAIN_FORM() { return frame.get(); }

AdrList* ADR_LIST_FORM() { return list.data(); }

bool SHOW_ADR_MAIN() {
    frame = std::make_unique<AdrMain>();
    // From its load on, every message opens over the frame.
    setMessageBoxOwner(frame.get());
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
    wire(screen);
    screen->setClientSize(clientSize());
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
