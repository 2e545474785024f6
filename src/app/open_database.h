#pragma once

#include <QString>

namespace adr {

// Opens the current database file, creating it after asking when it is
// missing (or converting it when a Jet-based build wrote it), then takes over
// the previous version's file when one opens. Returns with the file in place,
// or ends the program.
void OPEN_DATABASE();

// Takes the data of the previous version's file at `oldFile` over into the
// current file, in one transaction, with the progress window on view. True when
// it was taken over. On failure nothing has changed, the message naming the file,
// the table and the reason has been shown, and false is returned.
bool CONVERT_OLD_DATA(const QString& oldFile);

}  // namespace adr
