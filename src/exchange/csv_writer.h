#pragma once

#include <QByteArray>

#include "exchange/person.h"

namespace adr {

// The byte-order mark and the header row 名前,電話,内容 with CR LF.
void appendCsvHeader(QByteArray& out);
// One row: each field guarded against formulas and quoted where it holds a
// comma, quote, tab, line break or an outer space; line breaks stay inside.
void appendCsvRow(const Person& person, QByteArray& out);

}  // namespace adr
