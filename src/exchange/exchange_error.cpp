/*
 * Builds the failure text once for what() as UTF-8 and again, from the kept parts, for message().
 */
#include "exchange/exchange_error.h"

namespace adr {

namespace {

QString compose(const QString& file, qint64 line, const QString& reason) {
    if (line > 0) return QStringLiteral("%1 の %2 行目：%3").arg(file).arg(line).arg(reason);
    return QStringLiteral("%1：%2").arg(file, reason);
}

}  // namespace

// The base is built first, so compose reads the strings before the members move them away.
ExchangeError::ExchangeError(QString file, qint64 line, QString reason)
    : std::runtime_error(compose(file, line, reason).toStdString()),
      file_(std::move(file)),
      line_(line),
      reason_(std::move(reason)) {}

QString ExchangeError::message() const { return compose(file_, line_, reason_); }

}  // namespace adr
