#include "exchange/formula_guard.h"

namespace adr {

namespace {

bool startsFormula(QChar c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@'; }

// True when the field is apostrophes (none or more) followed by a formula start.
bool needsGuard(const QString& field, qsizetype minApostrophes) {
    qsizetype i = 0;
    while (i < field.size() && field[i] == u'\'') ++i;
    return i >= minApostrophes && i < field.size() && startsFormula(field[i]);
}

}  // namespace

QString guardFormula(const QString& field) {
    return needsGuard(field, 0) ? QLatin1Char('\'') + field : field;
}

QString unguardFormula(const QString& field) { return needsGuard(field, 1) ? field.mid(1) : field; }

}  // namespace adr
