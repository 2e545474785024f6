/*
 * Carries entries from a reader into the database inside one transaction. Importing and planning
 * share the same loop and differ in the final commit alone, so a plan meets the same duplicates
 * and refusals as the real import. Each entry is trimmed, checked for length and then inserted;
 * when the name is already there, the row id tells whether this file or an earlier store brought
 * it.
 */
#include "exchange/import_file.h"

#include <unordered_set>

#include "exchange/exchange_error.h"
#include "exchange/exchange_limits.h"
#include "store/connection.h"
#include "store/person_batch.h"
#include "store/sync/sync_tables.h"

namespace adr {

namespace {

// Spaces only: line breaks and other white space belong to the text.
QString trimSpaces(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ') ++b;
    while (e > b && text[e - 1] == u' ') --e;
    return text.mid(b, e - b);
}

// Counts a surrogate pair once by skipping its low half: a character outside the BMP takes two
// QChars but adds 1.
qsizetype characters(const QString& text) {
    qsizetype n = 0;
    for (QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

template <typename T>
void list(std::vector<T>& to, T item) {
    // Past the limit just the list stops growing; the callers' counters go on.
    if (to.size() < ImportResult::LISTED) to.push_back(std::move(item));
}

ImportResult run(Connection& db, const QString& path, const ImportOptions& options, bool store) {
    ImportResult result;
    // Opened before the transaction, so a file that cannot be opened fails before the database is
    // touched.
    std::unique_ptr<PersonReader> reader =
        openPersonReader(path, options.format, options.csvEncoding);
    try {
        Transaction transaction(db);
        PersonBatch batch(db);
        // Rows inserted by this import get row ids above this one.
        const std::int64_t before = batch.lastRowId();
        std::unordered_set<std::int64_t> metStored;  // 8 bytes per name already there
        QHash<QString, CardRecord> cards;            // read when the first UID comes
        bool cardsRead = false;
        // The card's UID stays with the entry, so that an export gives it back.
        const auto keepUid = [&](const QString& name) {
            const QString uid = reader->entryUid();
            if (uid.isEmpty()) return;
            if (!cardsRead) {
                prepareSyncTables(db);
                cards = readCardRecords(db);
                cardsRead = true;
            }
            // Starts from the record already stored, so its other fields survive the change of
            // UID.
            CardRecord card = cards.value(name);
            card.uid = uid;
            writeCardRecord(db, name, card);
        };
        Person p;
        while (reader->next(p)) {
            const qint64 line = reader->entryLine();
            const QString name = trimSpaces(p.name);
            if (name.isEmpty()) {
                ++result.withoutName;
                list(result.withoutNameLines, line);
                continue;
            }
            const auto tooLong = [&](const QString& what, const QString& text) {
                if (characters(text) > exchange_limits::TEXT_CHARACTERS)
                    throw ExchangeError(path, line,
                                        QStringLiteral("%1が%2文字を超えています（%3文字）")
                                            .arg(what)
                                            .arg(exchange_limits::TEXT_CHARACTERS)
                                            .arg(characters(text)));
            };
            tooLong(QStringLiteral("名前"), name);
            tooLong(QStringLiteral("電話"), p.phone);
            if (batch.insertNew(name, p.phone, p.memo)) {
                keepUid(name);
                // Also replaces a name put here by an earlier overwrite, because the first added
                // entry takes precedence.
                if (result.added == 0) result.firstAdded = name;
                ++result.added;
                continue;
            }
            const std::int64_t row = batch.find(name);
            // A stored entry met a second time counts as repeated, like a new one.
            const bool again = row > before || !metStored.insert(row).second;
            if (again) {
                ++result.repeated;
                list(result.repeatedNames, NameAt{name, line});
            } else {
                ++result.existing;
                list(result.existingNames, NameAt{name, line});
            }
            if (options.mode == ImportMode::Overwrite) {
                // Runs for repeated names too, which is how the last entry of the file wins.
                batch.overwrite(row, name, p.phone, p.memo);
                keepUid(name);
                if (!again && result.added == 0 && result.overwritten == 0)
                    result.firstAdded = name;
                if (!again) ++result.overwritten;
            }
        }
        if (store) transaction.commit();
    } catch (const DbError& e) {
        // The transaction lives inside the try block, so it has already ended without a commit
        // here. The line is that of the entry last read.
        throw ExchangeError(path, reader->entryLine(), e.reason());
    }
    return result;
}

}  // namespace

ImportResult importPersons(Connection& db, const QString& path, const ImportOptions& options) {
    return run(db, path, options, true);
}

ImportResult planImport(Connection& db, const QString& path, const ImportOptions& options) {
    return run(db, path, options, false);
}

}  // namespace adr
