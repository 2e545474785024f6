#pragma once

#include <QByteArray>

#include "exchange/person.h"

namespace adr {

// Appends one version 4.0 card (UTF-8, CR LF, lines folded at 75 octets) for
// `person` to `out`: FN and N from the name, TEL from the phone text and NOTE
// from the memo; empty texts are left out. Values are plain text (see
// vcardValue); the parameters X-LINE-END and X-EXACT keep the rest. A non-empty
// `uid` and `rev` add UID and REV, so that other address books know the card again.
void appendVCard(const Person& person, QByteArray& out, const QString& uid = {},
                 const QString& rev = {});

// Appends `line` and CR LF, folded so that no line exceeds 75 octets and no
// UTF-8 sequence is cut.
void appendFolded(const QByteArray& line, QByteArray& out);

}  // namespace adr
