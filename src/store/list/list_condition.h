#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace adr {

// The extraction condition of the list: one group per word, each word looked
// for in name, phone and memo, the groups joined by the joiner. Every word
// reaches SQLite as a bound parameter.
struct ListCondition {
    QString sql;  // empty: every entry is listed
    QVariantList params;
    // The same condition for a scan that matches rows itself: the trimmed words,
    // and whether one of them suffices.
    QStringList words;
    bool anyWord = false;

    bool isEmpty() const { return sql.isEmpty(); }
    bool operator==(const ListCondition& other) const = default;
};

// The condition in force for the extraction box's text and the last parsed
// words. Empty when the box is empty after trimming, and also when no word has
// been parsed (the statement could not be completed then: everything is listed).
ListCondition extractionCondition(const QString& extractionText, const QStringList& terms,
                                  const QString& join);

}  // namespace adr
