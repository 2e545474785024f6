#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace adr {

// One card as the server holds it, read for the entry it makes here.
struct ServerCard {
    QString uid;
    QString fn;     // FN as sent; may be empty
    QString name;   // what the entry is called: FN, else N, ORG, EMAIL or (名前なし)
    QString phone;  // the first TEL
    QString memo;   // the first NOTE, line breaks as CR LF
    // Every line but BEGIN, END, UID and REV, unfolded, as sent; CR LF between them.
    QString lines;
};

// Nothing when the body is not one vCard.
std::optional<ServerCard> readServerCard(const QByteArray& body);

// The card for an entry: the kept `lines` with FN, the first TEL and the first
// NOTE set to `fn`, `phone` and `memo` (N too where `fn` is new), every other
// line as it was; a version 4.0 card of its own where nothing is kept.
QByteArray writeServerCard(const QString& uid, const QString& fn, const QString& phone,
                           const QString& memo, const QString& lines);

// What was last synced of an entry, to find changes by any writer of the file.
QString entryDigest(const QString& name, const QString& phone, const QString& memo);

}  // namespace adr
