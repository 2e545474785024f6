#pragma once

#include <QString>

namespace adr {

// The UID an entry's card carries: the one kept for it, else one made from the
// name, so that every export of the same entry gives the same UID.
QString cardUidFor(const QString& name, const QString& kept);

// A new random UID, for a card that must not meet the one its name would give.
QString newCardUid();

}  // namespace adr
