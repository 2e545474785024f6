#pragma once

#include <QString>

namespace adr {

// A spreadsheet runs a cell that begins with "=", "+", "-" or "@" as a formula.
// Such a field is written with an apostrophe in front, which spreadsheets take
// as "text" and do not show. A field that already begins with apostrophes
// followed by one of those gets one more, so that taking one apostrophe off
// on reading always gives the field back exactly.
QString guardFormula(const QString& field);
QString unguardFormula(const QString& field);

}  // namespace adr
