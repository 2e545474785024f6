/*
 * Picks the format from a file name and makes the matching reader, which the caller owns and uses
 * through PersonReader.
 */
#include "exchange/exchange_format.h"

#include <QFileInfo>

#include "exchange/vcard_reader.h"

namespace adr {

std::optional<ExchangeFormat> formatFromPath(const QString& path) {
    // Just the part after the last dot counts: list.vcf.CSV gives csv, and a name without a dot
    // gives nullopt.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("vcf") || ext == QLatin1String("vcard")) return ExchangeFormat::VCard;
    if (ext == QLatin1String("csv") || ext == QLatin1String("tsv")) return ExchangeFormat::Csv;
    return std::nullopt;
}

std::unique_ptr<PersonReader> openPersonReader(const QString& path, ExchangeFormat format,
                                               CsvEncoding csvEncoding) {
    if (format == ExchangeFormat::VCard) return std::make_unique<VCardReader>(path);
    return std::make_unique<CsvReader>(path, csvEncoding);
}

}  // namespace adr
