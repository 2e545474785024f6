#pragma once

#include <QString>

#include "exchange/exchange_format.h"

namespace adr {

class Connection;

struct ExportOptions {
    ExchangeFormat format = ExchangeFormat::VCard;
    // Replace a file of that name; without it an existing file is refused.
    bool replace = false;
};

// Writes every entry in the name order to the file at `path`, used exactly as
// given: vCard 4.0, or CSV with the header 名前,電話,内容. The file is created
// with mode 0600 and appears whole or not at all. Returns the number of
// entries written. Throws ExchangeError.
qint64 exportPersons(Connection& db, const QString& path, const ExportOptions& options);

}  // namespace adr
