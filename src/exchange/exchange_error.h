#pragma once

#include <QString>
#include <stdexcept>

namespace adr {

// A file that cannot be read or written: the file as it was named, the line
// (0 when the failure concerns no line) and the reason, in words the user reads.
class ExchangeError : public std::runtime_error {
  public:
    ExchangeError(QString file, qint64 line, QString reason);

    const QString& file() const { return file_; }
    qint64 line() const { return line_; }
    const QString& reason() const { return reason_; }
    // "FILE の N 行目：REASON", or "FILE：REASON" without a line.
    QString message() const;

  private:
    QString file_;
    qint64 line_;
    QString reason_;
};

}  // namespace adr
