/*
 * Checks a reader that takes rows, counts and matches straight from the pages of an SQLite file by
 * holding its answers against those of SQL statements on the same file. makeFile writes a database
 * of a chosen shape. byPages and bySelect then turn it into comparable Row lists, while
 * countByPages and countByStatement do the same for the number of rows. In all four an empty
 * optional means the file was refused, so a test can tell a refusal from an empty table. The tests
 * run over well-formed files, files damaged by seeded random changes, and schemas the page reader
 * has to decline. scanMatches is compared with scanStatements in the same way.
 */
#include "store/list/table_pages.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "store/connection.h"
#include "store/list/extraction_scan.h"
#include "store/list/list_condition.h"

namespace adr::test {
namespace {

using Column = std::optional<std::string>;
// One row copied out of either reader, so that it outlives the statement or page it came from. An
// empty optional is NULL and differs from an empty string, so operator== catches a reader that
// confuses the two.
struct Row {
    std::int64_t rowid;
    Column columns[3];
    bool operator==(const Row& o) const {
        return rowid == o.rowid && columns[0] == o.columns[0] && columns[1] == o.columns[1] &&
               columns[2] == o.columns[2];
    }
};

QString connectTo(const QString& file) { return QStringLiteral("Data Source=") + file; }

// The caller owns the handle and closes it with sqlite3_close. A missing file is created, which is
// how makeFile gets its empty database.
sqlite3* openRaw(const QString& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    // SQLite allocates the message, so SQLite has to free it; after a success the pointer is still
    // null and this does nothing.
    sqlite3_free(error);
}

// What the statement hands a function for each row, or nothing when SQLite
// refuses the file.
std::optional<std::vector<Row>> bySelect(const QString& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still hands back a handle that holds the error, and it has to be
        // closed too.
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_stmt* s = nullptr;
    std::vector<Row> rows;
    // Ordering by rowid gives the order in which the leaves of the table's tree hold the rows, so
    // the two lists can be compared position by position.
    int rc = sqlite3_prepare_v2(db, "SELECT rowid, 名前, 電話, 内容 FROM 個人2 ORDER BY rowid", -1,
                                &s, nullptr);
    // rc carries the outcome out of the loop: SQLITE_DONE after the last row, otherwise the error
    // that stopped it. A failed prepare skips the loop with its own error code.
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        Row r{sqlite3_column_int64(s, 0), {}};
        for (int c = 0; c < 3; ++c) {
            // Leaves the optional empty, which is how Row records NULL.
            if (sqlite3_column_type(s, c + 1) == SQLITE_NULL) continue;
            // Asking an integer for its blob makes SQLite convert it to text, so -5 arrives as the
            // two bytes "-5". The length is asked for after this call, since the conversion
            // decides it. A zero-length value may come back as a null pointer, replaced below by
            // an empty string.
            const auto* b = static_cast<const char*>(sqlite3_column_blob(s, c + 1));
            r.columns[c] =
                std::string(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(s, c + 1)));
        }
        rows.push_back(std::move(r));
        // The loop tests for SQLITE_OK before it steps again, and a fetched row left SQLITE_ROW
        // here.
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    // Rows read before an error are thrown away: a file that fails halfway counts as refused, not
    // as a shorter table.
    if (rc != SQLITE_DONE) return std::nullopt;
    return rows;
}

// Reads the whole table through HeldTable and LeafReader. A DbError, a null table, a leaf that
// won't load and a row that can't be read all come out as the same empty optional, even when
// earlier rows were read well.
std::optional<std::vector<Row>> byPages(const QString& file) {
    std::unique_ptr<HeldTable> held;
    try {
        held = HeldTable::open(connectTo(file), QStringLiteral("個人2"));
    } catch (const DbError&) {
        return std::nullopt;
    }
    if (!held) return std::nullopt;
    // Built on the pages and layout of held, and declared after it so that it is destroyed first.
    LeafReader reader(held->pages(), held->layout());
    std::vector<Row> rows;
    PageRow row;
    for (const LeafPage& leaf : held->leaves()) {
        if (!reader.load(leaf)) return std::nullopt;
        for (int i = 0; i < reader.cells(); ++i) {
            if (!reader.row(i, row)) return std::nullopt;
            // PageRow is reused for each cell, so its columns are copied into strings before the
            // next call. A column with a null data pointer is NULL; one with a pointer and no
            // length is an empty string.
            Row r{row.rowid, {}};
            for (int c = 0; c < 3; ++c)
                if (row.columns[c].data()) r.columns[c] = std::string(row.columns[c]);
            rows.push_back(std::move(r));
        }
    }
    return rows;
}

// Appends whole pieces only, so a multi-byte character is never cut and the result may run past
// the bytes asked for: a 28-byte piece gives 28 bytes for 8 and 56 for 40. Zero bytes gives an
// empty string. The piece must not be empty, or the loop would not end.
std::string repeated(const std::string& piece, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += piece;
    return s;
}

// The shape of one generated database; what only labels failure messages.
struct FileCase {
    const char* what;
    int pageSize;
    // Bytes at the end of each page that SQLite keeps out of use: with 32 of 4096, 4064 are left
    // for content. Zero leaves the setting untouched.
    int reserved;
    int rows;
    size_t memoBytes;  // grows by row; large ones overflow
};

// Writes the table from nothing, the same way on each run for the same case. It returns void
// because the ASSERT macros leave a function with a plain return.
void makeFile(const QString& file, const FileCase& c) {
    QFile::remove(file);
    sqlite3* db = openRaw(file);
    // The reserve shapes the pages as they are first written, so it is set while the database is
    // still empty.
    if (c.reserved) {
        int reserve = c.reserved;
        ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve),
                  SQLITE_OK);
    }
    // A page size takes effect at once only in a database without content, hence before the first
    // CREATE.
    exec(db, "PRAGMA page_size = " + std::to_string(c.pageSize));
    // No type for the phone: its integers and blobs are stored as such.
    exec(db, "CREATE TABLE 個人2 ( 名前 TEXT, 電話, 内容 TEXT )");
    // Holds one entry for each row, which is what a count from index pages needs. The table is
    // created first and so gets page 2, where a later test looks for its root.
    exec(db, "CREATE UNIQUE INDEX 名前順 ON 個人2 (名前)");
    // One transaction for all the inserts; without it each would commit by itself and wait for the
    // disk.
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO 個人2 (rowid, 名前, 電話, 内容) VALUES (?,?,?,?)",
                                 -1, &ins, nullptr),
              SQLITE_OK);
    // Seeded from the case alone, so a failure can be repeated. After the first row, row i gets a
    // rowid from i * 3 to i * 3 + 2: 3 to 5 for row 1, 6 to 8 for row 2. They rise strictly and
    // can't collide.
    std::mt19937 rng(static_cast<unsigned>(c.rows * 31 + c.pageSize));
    for (int i = 0; i < c.rows; ++i) {
        // Rowids with gaps and a negative one.
        sqlite3_bind_int64(ins, 1, i == 0 ? -5 : i * 3 + static_cast<int>(rng() % 3));
        // The row number keeps names distinct, as the unique index demands: row 12 is 名12ｶﾞ.
        const std::string name = "名" + std::to_string(i) + "ｶﾞ";
        sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // The phone column goes through its storage kinds by row number, so that neighbouring
        // cells on a page differ in type and length.
        switch (i % 6) {
            case 0: sqlite3_bind_null(ins, 3); break;
            // The cast comes before the minus and the product, so the arithmetic is signed and 64
            // bits wide. Values reach down to about -4.3e15, well within range.
            case 1: sqlite3_bind_int64(ins, 3, -static_cast<std::int64_t>(rng()) * 1000003); break;
            // The length is given because the value holds a zero byte, at which a reader of C
            // strings would stop after "a".
            case 2: sqlite3_bind_blob(ins, 3, "a\0b", 3, SQLITE_STATIC); break;
            // Empty text, which has to stay distinct from the NULL of case 0.
            case 3: sqlite3_bind_text(ins, 3, "", 0, SQLITE_STATIC); break;
            case 4: sqlite3_bind_int64(ins, 3, i % 2); break;
            default: sqlite3_bind_text(ins, 3, "090-1234-5678", -1, SQLITE_STATIC); break;
        }
        // The size cycles over five rows, from a fifth of memoBytes to all of it. With 20000 that
        // is 4000, 8000, 12000, 16000 and 20000 bytes, each rounded up to whole pieces, so short
        // and long overflow chains stand side by side.
        const std::string memo =
            repeated("港区芝公園ﾒﾓmemo。", c.memoBytes * static_cast<size_t>(i % 5 + 1) / 5);
        if (i % 7 == 3)
            sqlite3_bind_null(ins, 4);
        else
            sqlite3_bind_text(ins, 4, memo.c_str(), static_cast<int>(memo.size()),
                              SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
        // Makes the statement ready to run again. Bindings survive a reset, which does no harm
        // because each pass binds all four parameters anew.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

class TablePagesTest : public ProgramTest {};

TEST_F(TablePagesTest, GivesWhatTheStatementGives) {
    const FileCase cases[] = {
        {"small pages, a deep tree", 512, 0, 3000, 40},
        {"memos over several overflow pages", 1024, 0, 200, 20000},
        {"one memo larger than a 64 KiB page", 65536, 0, 40, 200000},
        {"reserved bytes at each page's end", 4096, 32, 1500, 3000},
        {"a single leaf", 4096, 0, 5, 10},
        {"no rows", 4096, 0, 0, 10},
    };
    // Each shape has to be accepted as well as read correctly: a refusal of a file SQLite wrote
    // fails the test. For the table without rows that means an empty list, not an empty optional.
    for (const FileCase& c : cases) {
        const QString file = QStringLiteral("pages.db");
        makeFile(file, c);
        const std::optional<std::vector<Row>> expected = bySelect(file);
        ASSERT_TRUE(expected) << c.what;
        // Checks the reference itself first, so that two lists that are both too short can't pass
        // as agreement.
        ASSERT_EQ(expected->size(), static_cast<size_t>(c.rows)) << c.what;
        const std::optional<std::vector<Row>> got = byPages(file);
        ASSERT_TRUE(got) << c.what << ": refused a file SQLite wrote";
        EXPECT_TRUE(*got == *expected) << c.what;
    }
}

// Random bytes changed in a file, or the file cut short: the reader refuses it
// or reads what SQLite reads, and never reads what SQLite rejects.
TEST_F(TablePagesTest, DamagedFilesAreRefusedOrReadAsSqliteReadsThem) {
    const QString base = QStringLiteral("base.db");
    // Small pages with memos of up to about 1500 bytes give interior pages, leaves and overflow
    // pages, so damage can land on each kind.
    makeFile(base, {"base", 512, 0, 400, 1500});
    QFile in(base);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    in.close();
    // A fixed seed makes the trial number in a failure message enough to find the same damage
    // again.
    std::mt19937 rng(20261220);
    int accepted = 0, refused = 0;
    for (int trial = 0; trial < 600; ++trial) {
        QByteArray bytes = original;
        // Each tenth trial cuts the file to a random length, from nothing to one byte short of
        // whole, mostly in the middle of a page.
        if (trial % 10 == 9) {
            bytes.truncate(static_cast<qsizetype>(rng() % static_cast<unsigned>(bytes.size())));
        } else {
            // Mostly within page headers and cell pointers, where damage is subtle.
            const int flips = 1 + static_cast<int>(rng() % 3);
            for (int f = 0; f < flips; ++f) {
                const auto page = static_cast<qsizetype>(rng() % (original.size() / 512));
                // Half of the hits fall in the first 40 bytes of the page and half anywhere in its
                // 512. The page number here counts from zero; in page 0 those first bytes belong
                // to the file's own header.
                const qsizetype at = page * 512 + (rng() % 2 ? static_cast<qsizetype>(rng() % 40)
                                                             : static_cast<qsizetype>(rng() % 512));
                // One time in three the byte is replaced by a random one, otherwise a single bit
                // is flipped. A replacement may equal the old byte, so a trial can leave the file
                // as it was.
                bytes[at] =
                    static_cast<char>(rng() % 3 == 0 ? rng() : bytes[at] ^ (1 << (rng() % 8)));
            }
        }
        const QString file = QStringLiteral("damaged.db");
        QFile::remove(file);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        // The scan seeks to its range through the interior pages' keys, as the
        // statement does: both agree, or both fail. (On a damaged file the
        // statements' answer may depend on how the range is cut in chunks.)
        for (const int threads : {1, 2}) {
            const ListCondition c =
                extractionCondition(QStringLiteral("1"), {QString(), QStringLiteral("1")}, "");
            // A DbError leaves its optional empty. Comparing the optionals therefore demands the
            // same rowids in the same order, or a failure on both sides.
            std::optional<std::vector<std::int64_t>> statement, scan;
            try {
                Connection own = Connection::open(connectTo(file));
                // Rowids run from -5 to at most 1199 here, so the range 300 to 900 starts and ends
                // inside the table and the keys of interior pages decide where reading begins.
                statement = scanStatements(own, connectTo(file), QStringLiteral("個人2"), c,
                                           {300, 900}, threads);
            } catch (const DbError&) {
            }
            try {
                Connection own = Connection::open(connectTo(file));
                scan = scanMatches(own, connectTo(file), QStringLiteral("個人2"), c, {300, 900},
                                   threads);
            } catch (const DbError&) {
            }
            ASSERT_EQ(scan, statement) << "trial " << trial << ", " << threads << " threads";
        }
        const std::optional<std::vector<Row>> got = byPages(file);
        const std::optional<std::vector<Row>> expected = bySelect(file);
        // Refusing is a permitted answer whatever SQLite made of the file; only an accepted file
        // is held to the statement's rows.
        if (!got) {
            ++refused;
            continue;
        }
        ++accepted;
        ASSERT_TRUE(expected) << "trial " << trial << ": read a file SQLite rejects";
        ASSERT_TRUE(*got == *expected) << "trial " << trial;
    }
    // The damage both passes unnoticed (outside the table) and is caught.
    EXPECT_GT(accepted, 0);
    // With the check before it, keeps the test from passing emptily: a reader that refused each
    // trial, or none, would fail here.
    EXPECT_GT(refused, 0);
}

// The count from an index's pages, in a read transaction as the first read
// takes it; none when refused.
std::optional<std::int64_t> countByPages(const QString& file) {
    // A refusal shows in two ways, an empty result from countFromIndexPages or a DbError from any
    // step. Both end as an empty optional. After a throw the COMMIT is skipped and c goes out of
    // scope.
    try {
        Connection c = Connection::open(connectTo(file));
        c.execute(QStringLiteral("BEGIN"));
        const std::optional<std::int64_t> n = countFromIndexPages(c, QStringLiteral("個人2"));
        c.execute(QStringLiteral("COMMIT"));
        return n;
    } catch (const DbError&) {
        return std::nullopt;
    }
}

// SQLite's own count, or none when it refuses the file.
std::optional<std::int64_t> countByStatement(const QString& file) {
    sqlite3* db = nullptr;
    std::optional<std::int64_t> n;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        // n is set only once a row has arrived, so an error in prepare or step leaves it empty.
        // After a failed prepare s is still null, which sqlite3_finalize accepts.
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM 個人2", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

TEST_F(TablePagesTest, TheCountFromTheIndexPagesIsCountStar) {
    const FileCase cases[] = {
        {"small pages, a deep tree", 512, 0, 3000, 40},
        {"memos over several overflow pages", 1024, 0, 200, 20000},
        {"64 KiB pages", 65536, 0, 2000, 100},
        {"reserved bytes at each page's end", 4096, 32, 1500, 3000},
        {"a single leaf", 4096, 0, 5, 10},
        {"no rows", 4096, 0, 0, 10},
    };
    for (const FileCase& c : cases) {
        const QString file = QStringLiteral("count.db");
        makeFile(file, c);
        const std::optional<std::int64_t> got = countByPages(file);
        ASSERT_TRUE(got) << c.what << ": refused a file SQLite wrote";
        // Compared with the number of rows written and then with COUNT(*), so an error common to
        // both ways of counting would still show.
        EXPECT_EQ(*got, c.rows) << c.what;
        EXPECT_EQ(got, countByStatement(file)) << c.what;
    }
    // Names long enough to overflow the index's cells, some rows deleted.
    const QString file = QStringLiteral("long.db");
    makeFile(file, {"long", 512, 0, 1200, 40});
    {
        sqlite3* db = openRaw(file);
        // hex doubles 300 random bytes to 600 characters, more than a 512-byte page holds, so
        // these index entries need overflow pages. The random text also keeps the names unique.
        exec(db, "UPDATE 個人2 SET 名前 = 名前 || hex(randomblob(300)) WHERE rowid % 3 = 0");
        // Which rowids exist depends on the generator's gaps, so the number deleted isn't fixed;
        // COUNT(*) is the only reference below.
        exec(db, "DELETE FROM 個人2 WHERE rowid % 7 = 1");
        sqlite3_close(db);
    }
    const std::optional<std::int64_t> got = countByPages(file);
    ASSERT_TRUE(got);
    EXPECT_EQ(got, countByStatement(file));
}

// A mapped file whose pages each record the ranges let go of.
class RecordingPages : public PageSource {
  public:
    explicit RecordingPages(std::string bytes) : bytes_(std::move(bytes)) {}
    bool read(std::uint64_t offset, unsigned char* out, size_t size) const override {
        // The offset is tested first, so the subtraction can't wrap below zero. Of 1000 bytes, 200
        // from offset 900 are refused because only 100 remain.
        if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
        std::memcpy(out, bytes_.data() + offset, size);
        return true;
    }
    std::uint64_t size() const override { return bytes_.size(); }
    const unsigned char* bytes() const override {
        return reinterpret_cast<const unsigned char*>(bytes_.data());
    }
    // Only notes the range. The bytes stay readable, so a page read again after its release goes
    // unnoticed here.
    void release(std::uint64_t offset, std::uint64_t size) const override {
        released.push_back({offset, size});
    }
    // True only if a single recorded range covers the whole request; two releases of half a page
    // each would not count.
    bool wasReleased(std::uint64_t offset, std::uint64_t size) const {
        for (const auto& r : released)
            if (r.first <= offset && offset + size <= r.first + r.second) return true;
        return false;
    }
    // Mutable because release is const in the interface and still has to add to the record.
    mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> released;

  private:
    std::string bytes_;
};

// Where the page cache holds a file in huge pages, each page read maps 2 MB:
// the walk to the leaves touches every part of a large file, so it has to let
// go of each interior page as soon as it has read it.
TEST_F(TablePagesTest, TheWalkToTheLeavesLetsGoOfEveryInteriorPage) {
    const QString file = QStringLiteral("walk.db");
    makeFile(file, {"a deep tree", 512, 0, 3000, 40});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    const RecordingPages pages(all.toStdString());
    const std::optional<FileLayout> layout = readLayout(pages);
    ASSERT_TRUE(layout);
    std::uint32_t root = 0;
    {
        // SQLite itself is asked for the page number of the table's root, from which readLeaves
        // starts its walk.
        Connection c = Connection::open(connectTo(file));
        ResultSet r = c.query(
            QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = '個人2' ;"), {});
        ASSERT_TRUE(r.next());
        root = static_cast<std::uint32_t>(r.int64(0));
    }
    const std::optional<std::vector<LeafPage>> leaves = readLeaves(pages, *layout, root);
    ASSERT_TRUE(leaves);
    // Makes sure the tree is large enough for the walk to pass through a good number of interior
    // pages.
    ASSERT_GT(leaves->size(), 100u);
    // A new file has no free pages: every page whose first byte says "interior
    // table page" belongs to the table's tree.
    int interior = 0;
    // Page 1 is left out: it opens with the file header, so its first byte is no page type.
    for (std::uint32_t page = 2; page <= layout->pages; ++page) {
        // Pages count from 1, so page 2 of 512 bytes starts at offset 512. The product is taken in
        // 64 bits, since a large file's offsets exceed 32.
        const std::uint64_t offset = std::uint64_t{page - 1} * layout->pageSize;
        // Index pages carry other type bytes, so the pages of 名前順 are passed over here.
        if (static_cast<unsigned char>(all[static_cast<qsizetype>(offset)]) != 0x05) continue;
        ++interior;
        EXPECT_TRUE(pages.wasReleased(offset, layout->pageSize)) << "interior page " << page;
    }
    // Proves the loop found a root and further interior pages below it, without which the checks
    // inside it would mean little.
    EXPECT_GT(interior, 2);
    // The leaves are left to the threads that scan them.
    for (const LeafPage& leaf : *leaves)
        EXPECT_FALSE(pages.wasReleased(std::uint64_t{leaf.page - 1} * layout->pageSize, 1))
            << "leaf " << leaf.page;
}

// An index of some rows only, or none at all: the statement counts.
TEST_F(TablePagesTest, WithoutAnIndexOfEveryRowThereIsNoPageCount) {
    // The partial index holds only row 'b', since the phone of 'a' is NULL. Counting its entries
    // would give 1 where the table has 2 rows, so the page count has to decline.
    for (const char* index : {"", "CREATE INDEX 一部 ON 個人2 (名前) WHERE 電話 IS NOT NULL"}) {
        const QString file = QStringLiteral("partial.db");
        QFile::remove(file);
        sqlite3* db = openRaw(file);
        exec(db, "CREATE TABLE 個人2 ( 名前 TEXT, 電話 TEXT, 内容 TEXT )");
        if (*index) exec(db, index);
        exec(db, "INSERT INTO 個人2 VALUES ('a', NULL, ''), ('b', '03', '')");
        sqlite3_close(db);
        EXPECT_FALSE(countByPages(file)) << (*index ? index : "no index");
        EXPECT_EQ(countByStatement(file), 2);
    }
}

// Bytes changed in the pages, or the file cut short: the count is refused or
// is SQLite's, and never given where SQLite refuses to count.
TEST_F(TablePagesTest, ACountFromDamagedPagesIsRefusedOrCountStars) {
    const QString base = QStringLiteral("base.db");
    makeFile(base, {"base", 512, 0, 1500, 100});
    QFile in(base);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    in.close();
    // The index's pages, where damage changes the count: its root and what
    // follows it in the file.
    std::int64_t indexRoot = 0;
    {
        sqlite3* db = openRaw(base);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = '名前順'",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        // Page numbers in the schema count from 1; one is taken off below to get a position in the
        // file.
        indexRoot = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    const auto pages = static_cast<unsigned>(original.size() / 512);
    std::mt19937 rng(20261221);
    int accepted = 0, refused = 0;
    for (int trial = 0; trial < 800; ++trial) {
        QByteArray bytes = original;
        if (trial % 10 == 9) {
            bytes.truncate(static_cast<qsizetype>(rng() % static_cast<unsigned>(bytes.size())));
        } else {
            const int flips = 1 + static_cast<int>(rng() % 3);
            for (int f = 0; f < flips; ++f) {
                // Odd trials that aren't cuts strike the index's root, the others any page of the
                // file. Without that aim most damage would miss the pages the count depends on.
                const auto page = static_cast<qsizetype>(
                    trial % 2 ? indexRoot - 1 : static_cast<std::int64_t>(rng() % pages));
                // The header of a tree page takes 8 or 12 bytes, so the first 16 cover it and the
                // start of the cell pointers, where the number of cells and their places are kept.
                const qsizetype at = page * 512 + (rng() % 2 ? static_cast<qsizetype>(rng() % 16)
                                                             : static_cast<qsizetype>(rng() % 512));
                bytes[at] =
                    static_cast<char>(rng() % 3 == 0 ? rng() : bytes[at] ^ (1 << (rng() % 8)));
            }
        }
        const QString file = QStringLiteral("damaged.db");
        QFile::remove(file);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const std::optional<std::int64_t> got = countByPages(file);
        // A refusal needs no comparison. Once a count is given, SQLite has to be able to count the
        // same file and reach the same number.
        if (!got) {
            ++refused;
            continue;
        }
        ++accepted;
        const std::optional<std::int64_t> expected = countByStatement(file);
        ASSERT_TRUE(expected) << "trial " << trial << ": counted a file SQLite refuses";
        ASSERT_EQ(*got, *expected) << "trial " << trial;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

// A key of the root lowered below its child's last rowid: the statement's seek
// then passes that row by, and so must the scan, or refuse the file.
TEST_F(TablePagesTest, AKeyBelowItsChildsRowsIsRefused) {
    const QString file = QStringLiteral("key.db");
    makeFile(file, {"key", 512, 0, 400, 1500});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The table was the first thing created in the file, so its root is page 2, which starts 512
    // bytes in. The type byte checked next confirms an interior table page.
    auto* root = reinterpret_cast<unsigned char*>(bytes.data()) + 512;  // page 2
    ASSERT_EQ(root[0], 0x05);
    // The header of an interior page is 12 bytes long and the cell pointers follow it, two bytes
    // each with the high byte first. This is the place of the first cell within the page.
    const int at = root[12] << 8 | root[13];
    // An interior cell is a four-byte child page number followed by the key, the largest rowid
    // expected under that child.
    unsigned char* key = root + at + 4;
    ASSERT_TRUE(key[0] & 0x80 && !(key[1] & 0x80)) << "a two-byte key";
    // The key is stored in groups of seven bits, with the top bit set on all but the last byte:
    // 0x81 0x05 is 1 * 128 + 5 = 133.
    const std::int64_t old = (key[0] & 0x7F) << 7 | key[1];
    key[1] = static_cast<unsigned char>(key[1] - 1);  // the last row of child 0 now lies above
    ASSERT_NE(key[1], 0x7F);
    // readAll left the position at the end. Writing from the start overwrites the file in place
    // with the same number of bytes, and closing it flushes them before SQLite opens it.
    f.seek(0);
    f.write(bytes);
    f.close();

    Connection own = Connection::open(connectTo(file));
    const ListCondition c =
        extractionCondition(QStringLiteral("ｶﾞ"), {QString(), QStringLiteral("ｶﾞ")}, "");
    // Starts exactly at the rowid that still sits in child 0 while the lowered key now sends a
    // seek for it to the next child.
    const RowidRange range{old, old + 50};
    const std::vector<std::int64_t> statement =
        scanStatements(own, connectTo(file), QStringLiteral("個人2"), c, range, 1);
    ASSERT_FALSE(statement.empty());
    // Shows that the statement really skips the row. If it did not, agreement with the scan below
    // would say nothing about the key.
    ASSERT_NE(statement.front(), old) << "the statement's seek passes the row by";
    EXPECT_EQ(scanMatches(own, connectTo(file), QStringLiteral("個人2"), c, range, 1), statement);
    // Reading the whole table needs no seek, yet it has to notice that a row lies above its
    // parent's key.
    EXPECT_FALSE(byPages(file));
}

TEST_F(TablePagesTest, FilesItDoesNotKnowAreLeftToTheStatement) {
    // The setup statements run in order on an empty file, and one common row is then inserted.
    // byPages must refuse the result, while scanMatches must still find that row.
    struct Case {
        const char* what;
        std::vector<std::string> setup;
    } cases[] = {
        {"a WAL file",
         {"PRAGMA journal_mode = WAL", "CREATE TABLE 個人2 ( 名前 TEXT, 電話 TEXT, 内容 TEXT )"}},
        {"UTF-16 texts",
         {"PRAGMA encoding = 'UTF-16le'",
          "CREATE TABLE 個人2 ( 名前 TEXT, 電話 TEXT, 内容 TEXT )"}},
        {"another column", {"CREATE TABLE 個人2 ( 名前 TEXT, 電話 TEXT, 内容 TEXT, x TEXT )"}},
        {"columns in another order", {"CREATE TABLE 個人2 ( 電話 TEXT, 名前 TEXT, 内容 TEXT )"}},
        {"a column that is the rowid",
         {"CREATE TABLE 個人2 ( 名前 TEXT, 電話 INTEGER PRIMARY KEY, 内容 TEXT )"}},
        {"a column added later, absent from old rows",
         {"CREATE TABLE 個人2 ( 名前 TEXT, 電話 TEXT )", "INSERT INTO 個人2 VALUES ('港区', '1')",
          "ALTER TABLE 個人2 ADD COLUMN 内容 TEXT DEFAULT '港区'"}},
        {"a real number",
         {"CREATE TABLE 個人2 ( 名前 TEXT, 電話, 内容 TEXT )",
          "INSERT INTO 個人2 VALUES ('a', 1.5, '港区')"}},
    };
    // Tables without rowids, that no scan reads.
    {
        sqlite3* db = openRaw(QStringLiteral("view.db"));
        exec(db, "CREATE TABLE t ( 名前 TEXT, 電話 TEXT, 内容 TEXT )");
        exec(db, "CREATE VIEW 個人2 AS SELECT * FROM t");
        sqlite3_close(db);
        EXPECT_FALSE(byPages(QStringLiteral("view.db"))) << "a view";
        // The key is the name, so the rows lie in an index tree and have no rowid to report.
        db = openRaw(QStringLiteral("norowid.db"));
        exec(db,
             "CREATE TABLE 個人2 ( 名前 TEXT PRIMARY KEY, 電話 TEXT, 内容 TEXT ) WITHOUT ROWID");
        exec(db, "INSERT INTO 個人2 VALUES ('港区の人', '03', 'ｍｅｍｏ')");
        sqlite3_close(db);
        EXPECT_FALSE(byPages(QStringLiteral("norowid.db"))) << "without rowid";
    }
    for (const Case& c : cases) {
        const QString file = QStringLiteral("other.db");
        QFile::remove(file);
        // A write-ahead log left under this name would belong to the previous file, not to the new
        // one.
        QFile::remove(file + QStringLiteral("-wal"));
        // Stays open until the scans are done. The last connection to close a WAL database folds
        // the log into the file, and this one keeps the log in place while it is being read.
        sqlite3* db = openRaw(file);
        for (const std::string& s : c.setup) exec(db, s);
        // Columns are named because their order and number differ between cases. Where the phone
        // is the rowid, '03' is stored as 3, still inside the range 1 to 10 scanned below.
        exec(db, "INSERT INTO 個人2 (名前, 電話, 内容) VALUES ('港区の人', '03', 'ｍｅｍｏ')");
        EXPECT_FALSE(byPages(file)) << c.what;
        // The scan still answers, through the statement.
        Connection own = Connection::open(connectTo(file));
        const ListCondition cond =
            extractionCondition(QStringLiteral("港区"), {QString(), QStringLiteral("港区")}, "");
        const std::vector<std::int64_t> rows =
            scanMatches(own, connectTo(file), QStringLiteral("個人2"), cond, {1, 10}, 1);
        EXPECT_EQ(rows,
                  scanStatements(own, connectTo(file), QStringLiteral("個人2"), cond, {1, 10}, 1))
            << c.what;
        // Two empty answers would also be equal, so the row has to be found.
        EXPECT_FALSE(rows.empty()) << c.what;
        own.close();
        sqlite3_close(db);
    }
}

// The whole scan, reading pages with its first pass over raw bytes, against
// the statement scan: words of every kind, AND and OR, one thread and several.
TEST_F(TablePagesTest, ThePageScanFindsWhatTheStatementScanFinds) {
    const QString file = QStringLiteral("scan.db");
    makeFile(file, {"scan", 1024, 0, 2500, 1200});
    {
        sqlite3* db = openRaw(file);
        // Stores full-width letters where the conditions below ask for "user1", and the next
        // update half-width kana where they ask for "がく". Both scans have to treat such pairs
        // alike. The rowid in each new name keeps the index unique.
        exec(db,
             "UPDATE 個人2 SET 電話 = 'ＵＳＥＲ' || rowid || '@example.jp' WHERE rowid % 5 = 0");
        exec(db, "UPDATE 個人2 SET 名前 = 'ｶﾞｸ' || rowid WHERE rowid % 11 = 0");
        sqlite3_close(db);
    }
    // The page reader must accept this file. Otherwise the scan could answer through the
    // statement, and the comparison would set the statement against itself.
    ASSERT_TRUE(byPages(file));
    Connection own = Connection::open(connectTo(file));
    // Each entry is a list of words and whether any one of them is enough. "memo。港" lies across
    // the join of two repeated pieces, so it occurs only in memos of at least two.
    const std::vector<std::pair<QStringList, bool>> conditions = {
        {{"user1"}, false},
        {{"港区"}, false},
        {{"がく"}, true},
        {{"ﾒﾓ", "MEMO"}, false},
        {{"ｶﾞ", "user2"}, true},
        {{"-5"}, false},
        {{"b"}, false},
        {{"1", "x"}, true},
        {{"memo。港"}, false},
        // More words than the first pass takes: the matcher alone.
        {{"名12", "名3ｶ", "ＵＳＥＲ5", "-1", "-2", "-3", "-4", "-5", "-6", "ｶﾞｸ1", "x"}, true},
    };
    for (const auto& [words, any] : conditions) {
        QStringList terms{QString()};
        terms += words;
        const ListCondition c =
            extractionCondition(QStringLiteral("x"), terms, any ? QStringLiteral("OR") : QString());
        // The first range takes in the whole table, whose rowids end below 7500; the second begins
        // and ends inside it.
        for (const RowidRange range : {RowidRange{-5, 100000}, RowidRange{100, 2000}}) {
            const std::vector<std::int64_t> expected =
                scanStatements(own, connectTo(file), QStringLiteral("個人2"), c, range, 1);
            // Whole vectors are compared, so with three threads the matches must also come back in
            // the order the single-threaded statement gives.
            for (const int threads : {1, 3})
                EXPECT_EQ(
                    scanMatches(own, connectTo(file), QStringLiteral("個人2"), c, range, threads),
                    expected)
                    << words.join('|').toStdString() << " threads " << threads;
        }
    }
}

}  // namespace
}  // namespace adr::test
