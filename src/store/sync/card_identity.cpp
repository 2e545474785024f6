#include "store/sync/card_identity.h"

#include <QUuid>

namespace adr {

namespace {

// A fixed namespace: the same name gives the same UID on every machine.
const QUuid kNamespace{0x6a1c7f3e, 0x2b4d, 0x5e8a, 0x9c, 0x10, 0x4f, 0x7d, 0x2e, 0x91, 0xa3, 0x5b};

}  // namespace

QString cardUidFor(const QString& name, const QString& kept) {
    if (!kept.isEmpty()) return kept;
    return QStringLiteral("urn:uuid:") +
           QUuid::createUuidV5(kNamespace, name.toUtf8()).toString(QUuid::WithoutBraces);
}

QString newCardUid() {
    return QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace adr
