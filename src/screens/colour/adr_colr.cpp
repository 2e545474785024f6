#include "screens/colour/adr_colr.h"

namespace adr {

AdrColr::AdrColr(QWidget* parent) : ChildScreen(QStringLiteral("ADR_COLR"), parent) {}

void AdrColr::load() { LW_COMMON_GET(); }

}  // namespace adr
