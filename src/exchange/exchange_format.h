#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "exchange/csv_reader.h"
#include "exchange/person.h"

namespace adr {

enum class ExchangeFormat { VCard, Csv };

// The format a file name's extension stands for: .vcf / .vcard, .csv / .tsv
// (any case); nothing for another one.
std::optional<ExchangeFormat> formatFromPath(const QString& path);

// A reader of the file at `path` in that format. Throws ExchangeError.
std::unique_ptr<PersonReader> openPersonReader(const QString& path, ExchangeFormat format,
                                               CsvEncoding csvEncoding = CsvEncoding::Auto);

}  // namespace adr
