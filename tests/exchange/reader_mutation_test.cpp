/*
 * Feeds thousands of damaged contact files to the importer and checks that each is either imported
 * or refused cleanly. run() picks one of the sample files, has mutate() damage it, writes it out
 * and imports it over a small known set of entries. After a refusal rowsOf() must give that same
 * set; after an import the set is put back for the next round. One generator with a fixed seed
 * makes all the choices, so a failing mutation number comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <random>

#include "exchange/exchange_error.h"
#include "exchange/import_file.h"
#include "exchange_fixture.h"
#include "store/person_batch.h"

namespace adr::test {
namespace {

// Bytes that mean something to one of the readers, so that mutations reach
// the interesting paths more often than random bytes would.
constexpr char kMeaningful[] = {':', ';',    '=',    '"',    ',',    '\r',   '\n', '\\', ' ', '\t',
                                '.', '\x81', '\xff', '\xe3', '\x5c', '\xef', 'B',  '0',  'A', '\0'};

// Works on its own copy and makes one to four random changes to it. The result can be empty or, by
// chance, the same as the source.
QByteArray mutate(QByteArray b, std::mt19937& rng) {
    // A position from 0 to n - 1. It gives 0 for an empty range, where the remainder by zero would
    // be undefined.
    const auto pick = [&](qsizetype n) {
        return n <= 0 ? qsizetype(0) : static_cast<qsizetype>(rng() % static_cast<unsigned>(n));
    };
    // One byte in two comes from the table above, the others from the full range of 256.
    const auto byte = [&] {
        return rng() % 2 ? kMeaningful[rng() % sizeof(kMeaningful)]
                         : static_cast<char>(rng() & 0xff);
    };
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 6) {
            case 0:
                // An empty array has no byte to replace; earlier steps may have removed
                // everything.
                if (!b.isEmpty()) b[pick(b.size())] = byte();
                break;
            // The range is one more than the size, so that a byte can also go in at the very end.
            case 1: b.insert(pick(b.size() + 1), byte()); break;
            case 2: {
                const qsizetype at = pick(b.size());
                // Takes out 1 to 16 bytes; remove() stops at the end of the array by itself.
                b.remove(at, 1 + pick(16));
                break;
            }
            case 3: {  // repeat a piece, as a duplicated line or property
                const qsizetype at = pick(b.size());
                const QByteArray piece = b.mid(at, 1 + pick(64));
                b.insert(pick(b.size() + 1), piece);
                break;
            }
            case 4: b.truncate(pick(b.size() + 1)); break;
            case 5:
                // Flips a single bit, which often turns a byte into a near neighbour, such as ':'
                // (0x3A) into ';' (0x3B).
                if (!b.isEmpty()) b[pick(b.size())] ^= static_cast<char>(1 << (rng() % 8));
                break;
        }
    }
    return b;
}

// Reads over the connection given, the one the imports use, in the order of the cursor.
std::vector<Person> rowsOf(Connection& db) {
    PersonCursor cursor(db);
    std::vector<Person> out;
    Person p;
    while (cursor.next(p.name, p.phone, p.memo)) out.push_back(p);
    return out;
}

class ReaderMutationTest : public ExchangeTest {
  protected:
    // Every mutation is either imported or refused with a message naming the
    // file; a refusal leaves the stored entries exactly as they were.
    void run(const QStringList& fixtures, ExchangeFormat format, const QString& ext, int count,
             unsigned seed) {
        Connection db = open();
        // SQLite then does not wait for the disk at each commit. With thousands of resets that
        // saves much time, and a temporary store has nothing to lose in a power cut.
        db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        const std::vector<Person> baseline = {
            // in the name order
            {QStringLiteral("Name"), {}, {}},
            {QStringLiteral("山田太郎"), QStringLiteral("1"), QStringLiteral("keep")}};
        // Empties the table and puts the baseline back, whatever the import before it added or
        // overwrote.
        const auto reset = [&] {
            db.execute(QStringLiteral("DELETE FROM 個人2"));
            PersonBatch batch(db);
            for (const Person& p : baseline) batch.insert(p.name, p.phone, p.memo);
        };
        reset();
        std::vector<QByteArray> sources;
        for (const QString& f : fixtures) sources.push_back(fileBytes(exchangeData(f)));
        std::mt19937 rng(seed);
        const QString file = path(QStringLiteral("mutated.") + ext);
        int imported = 0, refused = 0;
        for (int i = 0; i < count; ++i) {
            const QByteArray bytes = mutate(sources[rng() % sources.size()], rng);
            {
                // The block ends the life of the QFile, which flushes and closes it; otherwise the
                // import could read a file not yet fully written.
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(bytes);
            }
            // Drawn from the same generator, so one draw more or less anywhere in the loop changes
            // all the mutations after it.
            const ImportMode mode = rng() % 2 ? ImportMode::AddOnly : ImportMode::Overwrite;
            try {
                importPersons(db, file, ImportOptions{format, mode, CsvEncoding::Auto});
                ++imported;
                // Needed only after an import. After a refusal the store is left alone on purpose,
                // as the comparison below has to find it untouched.
                reset();
            } catch (const ExchangeError& e) {
                ++refused;
                ASSERT_FALSE(e.reason().isEmpty()) << i;
                ASSERT_TRUE(e.message().startsWith(file)) << i;
                ASSERT_EQ(rowsOf(db), baseline)
                    << "mutation " << i << ": " << e.message().toStdString();
            }
        }
        // Both outcomes occur, so the mutations neither all break nor all miss the reader.
        EXPECT_GT(imported, count / 20);
        // For 2500 rounds the bound is 125, so each outcome has to come up at least 126 times.
        EXPECT_GT(refused, count / 20);
        std::printf("%d imported, %d refused\n", imported, refused);
    }
};

TEST_F(ReaderMutationTest, VCardReader) {
    run({QStringLiteral("v21_shift_jis.vcf"), QStringLiteral("v30_utf8.vcf"),
         QStringLiteral("v40_lf.vcf")},
        ExchangeFormat::VCard, QStringLiteral("vcf"), 2500, 20261220u);
}

TEST_F(ReaderMutationTest, CsvReader) {
    run({QStringLiteral("utf8_bom.csv"), QStringLiteral("cp932.csv"),
         QStringLiteral("english_tab.csv")},
        ExchangeFormat::Csv, QStringLiteral("csv"), 2500, 20261221u);
}

}  // namespace
}  // namespace adr::test
