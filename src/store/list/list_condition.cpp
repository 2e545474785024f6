#include "store/list/list_condition.h"

#include "base/trim.h"

namespace adr {

namespace {

// A joiner that is neither AND nor OR would leave two groups side by side, an
// incomplete statement; several words without a joiner only arise from a parse
// by apostrophes, so AND stands in.
QString joinerFor(const QString& join) {
    const QString j = trimSpaces(join).toUpper();
    return j == QLatin1String("OR") ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
}

}  // namespace

ListCondition extractionCondition(const QString& extractionText, const QStringList& terms,
                                  const QString& join) {
    ListCondition c;
    const qsizetype n = terms.size() - 1;  // element 0 is never a word
    if (trimSpaces(extractionText).isEmpty() || n < 1) return c;
    const QString joiner = joinerFor(join);
    c.anyWord = joiner == QLatin1String(" OR ");
    for (qsizetype i = 1; i <= n; ++i) {
        const QString w = trimSpaces(terms[i]);
        c.sql += QStringLiteral(
            " ( JA_CONTAINS(名前, ?) OR JA_CONTAINS(電話, ?) OR JA_CONTAINS(内容, ?) ) ");
        c.params << w << w << w;
        c.words << w;
        if (i < n) c.sql += joiner;
    }
    return c;
}

}  // namespace adr
