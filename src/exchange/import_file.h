#pragma once

#include <QString>
#include <vector>

#include "exchange/exchange_format.h"

namespace adr {

class Connection;

enum class ImportMode {
    AddOnly,    // a name already stored keeps its entry
    Overwrite,  // a name already stored gets the imported phone and memo
};

struct ImportOptions {
    ExchangeFormat format = ExchangeFormat::VCard;
    ImportMode mode = ImportMode::AddOnly;
    CsvEncoding csvEncoding = CsvEncoding::Auto;
};

// A name of the file and the line its entry begins on.
struct NameAt {
    QString name;
    qint64 line = 0;
};

struct ImportResult {
    qint64 added = 0;        // new entries
    qint64 existing = 0;     // names stored before, equal under the name order
    qint64 overwritten = 0;  // of those, written over (Overwrite only)
    qint64 repeated = 0;     // names met again later in the same file
    qint64 withoutName = 0;  // entries skipped for an empty name
    // The first LISTED of each, in file order.
    std::vector<NameAt> existingNames;
    std::vector<NameAt> repeatedNames;
    std::vector<qint64> withoutNameLines;
    // The first name added, in file order; else the first one written over.
    QString firstAdded;

    static constexpr std::size_t LISTED = 1000;
};

// Stores every entry of the file in one transaction: all or, when anything
// fails, none. Names are trimmed of spaces; an entry without a name is skipped
// and counted; phone and memo are stored as they are. A name or phone text of
// more than 255 characters refuses the whole file, naming its line. A name
// met again later in the file (new or stored) counts as repeated: AddOnly
// keeps the first, Overwrite the last. Throws ExchangeError; nothing is stored then.
ImportResult importPersons(Connection& db, const QString& path, const ImportOptions& options);

// What importPersons would do, without storing anything: the same counts and
// lists, and the same refusals.
ImportResult planImport(Connection& db, const QString& path, const ImportOptions& options);

}  // namespace adr
