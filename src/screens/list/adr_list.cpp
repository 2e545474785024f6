#include "screens/list/adr_list.h"

namespace adr {

AdrList::AdrList(QWidget* parent) : ChildScreen(QStringLiteral("ADR_LIST"), parent) {}

void AdrList::load() { LW_COMMON_GET(); }

}  // namespace adr
