#include "screens/entry/adr_ment.h"

namespace adr {

AdrMent::AdrMent(QWidget* parent) : ChildScreen(QStringLiteral("ADR_MENT"), parent) {}

void AdrMent::load() { LW_COMMON_GET(); }

}  // namespace adr
