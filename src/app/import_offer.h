#pragma once

#include <QStringList>

namespace adr {

// Offers each contact file for import, one question per file: how many names
// it adds and how many are there already, answered with add only, add and
// overwrite, or cancel (which also passes over the files after it). The list
// is then rebuilt standing on the first name added. Errors are shown; a file
// that cannot be read stores nothing.
void OFFER_IMPORT(const QStringList& files);

// The same, once the event loop is free: after the drop or the request that
// brought the files has been answered, and no message box waits.
void OFFER_IMPORT_LATER(const QStringList& files);

}  // namespace adr
