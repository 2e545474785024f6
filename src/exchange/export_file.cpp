/*
 * Streams the stored entries through a buffer into a new file. A cursor hands over one entry at a
 * time, the row or card is appended to the buffer, and the buffer goes to the file whenever it is
 * full. The file gets its name in the commit at the end, so an exception on the way leaves no
 * partial export.
 */
#include "exchange/export_file.h"

#include <QDateTime>

#include "exchange/csv_writer.h"
#include "exchange/exchange_error.h"
#include "exchange/new_file.h"
#include "exchange/vcard_writer.h"
#include "store/connection.h"
#include "store/person_batch.h"
#include "store/sync/card_identity.h"
#include "store/sync/sync_tables.h"

namespace adr {

namespace {

constexpr qsizetype FLUSH_BYTES = 1 << 20;

}  // namespace

qint64 exportPersons(Connection& db, const QString& path, const ExportOptions& options) {
    NewFile file(path, options.replace);
    QByteArray out;
    // The extra 64 KiB leaves room for the entry that crosses the limit, since the size is tested
    // after appending.
    out.reserve(FLUSH_BYTES + 64 * 1024);
    qint64 count = 0;
    try {
        if (options.format == ExchangeFormat::Csv) appendCsvHeader(out);
        const QHash<QString, CardRecord> cards = options.format == ExchangeFormat::Csv
                                                     ? QHash<QString, CardRecord>()
                                                     : readCardRecords(db);
        const QString rev =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        PersonCursor cursor(db);
        Person p;
        while (cursor.next(p.name, p.phone, p.memo)) {
            if (options.format == ExchangeFormat::Csv)
                appendCsvRow(p, out);
            else
                appendVCard(p, out, cardUidFor(p.name, cards.value(p.name).uid), rev);
            ++count;
            if (out.size() >= FLUSH_BYTES) {
                file.write(out);
                out.clear();
            }
        }
    } catch (const DbError& e) {
        throw ExchangeError(path, 0, e.reason());
    }
    // Writes the rest below the flush limit; it must precede commit, which closes the file.
    file.write(out);
    file.commit();
    return count;
}

}  // namespace adr
