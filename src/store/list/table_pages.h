#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_file;

namespace adr {

class Connection;

// Where the pages come from: the data file under a read transaction, or bytes.
class PageSource {
  public:
    virtual ~PageSource() = default;
    // Exactly `size` bytes at `offset`; false on any failure or short read.
    virtual bool read(std::uint64_t offset, unsigned char* out, size_t size) const = 0;
    virtual std::uint64_t size() const = 0;
    // The whole file in memory when it is mapped (size() bytes), else null.
    virtual const unsigned char* bytes() const { return nullptr; }
    // Lets go of the memory behind a range of the mapping already read: the
    // scan's resident memory stays small. Any range may be dropped at any time:
    // a later read finds the bytes again.
    virtual void release(std::uint64_t /*offset*/, std::uint64_t /*size*/) const {}
};

// Reads through SQLite's own handle of the file, so no descriptor of ours is
// ever closed on it (that would drop the process's locks).
class SqliteFilePages : public PageSource {
  public:
    // With SQLite's mapping of the file when its connection has one.
    explicit SqliteFilePages(sqlite3_file* file);
    ~SqliteFilePages() override;
    SqliteFilePages(const SqliteFilePages&) = delete;
    SqliteFilePages& operator=(const SqliteFilePages&) = delete;
    bool read(std::uint64_t offset, unsigned char* out, size_t size) const override;
    std::uint64_t size() const override { return size_; }
    const unsigned char* bytes() const override { return mapped_; }
    void release(std::uint64_t offset, std::uint64_t size) const override;

  private:
    sqlite3_file* file_;
    std::uint64_t size_ = 0;
    const unsigned char* mapped_ = nullptr;
};

class BytePages : public PageSource {
  public:
    explicit BytePages(std::string bytes) : bytes_(std::move(bytes)) {}
    bool read(std::uint64_t offset, unsigned char* out, size_t size) const override;
    std::uint64_t size() const override { return bytes_.size(); }

  private:
    std::string bytes_;
};

struct FileLayout {
    std::uint32_t pageSize = 0;
    std::uint32_t usable = 0;  // the page less its reserved bytes
    std::uint32_t pages = 0;
};

// A leaf of the table's b-tree and the rowids its ancestors allow it.
struct LeafPage {
    std::uint32_t page;
    std::int64_t above;  // every rowid is greater (unless `unbounded`)
    std::int64_t upTo;   // and at most this
    bool unbounded;
    bool root;  // the only page that may be empty
};

// The leaves of a rowid table's b-tree, straight from its file, in rowid order.
// Empty (refused) unless the file and the tree are exactly what SQLite
// writes: the caller then reads through a statement. Never trusts a byte: every
// cell, varint and page number is checked.
std::optional<FileLayout> readLayout(const PageSource& pages);
std::optional<std::vector<LeafPage>> readLeaves(const PageSource& pages, const FileLayout& layout,
                                                std::uint32_t root);

// The entries of an index's b-tree, from its pages: the cells of the interior
// pages and the cell counts in the leaves' headers, the sum SQLite's count(*)
// takes over an index, without reading a leaf beyond its header. Empty
// (refused) unless every page is an index page within its bounds, each read
// once, the leaves all at one depth.
std::optional<std::int64_t> countIndexEntries(const PageSource& pages, const FileLayout& layout,
                                              std::uint32_t root);

// The rows of `table` counted from the pages of one of its whole indexes, on
// `c` inside a read transaction the caller holds. Empty when there is no such
// index or the file is not one the reader understands: count with a statement.
std::optional<std::int64_t> countFromIndexPages(Connection& c, const QString& table);

// One row: its rowid and three columns as SQLite hands them to a function (text
// and blob bytes as stored, an integer as its decimal text; a Null column has a
// null data()).
struct PageRow {
    std::int64_t rowid = 0;
    std::string_view columns[3];
    bool fromNumbers = false;  // some column's text is not in the stored bytes
};

// Reads the rows of leaf pages, one page at a time into a buffer of its own.
class LeafReader {
  public:
    LeafReader(const PageSource& pages, const FileLayout& layout);

    // False when the page is not a well-formed leaf within its bounds.
    bool load(const LeafPage& leaf);
    int cells() const { return static_cast<int>(cells_.size()); }
    std::int64_t rowid(int cell) const { return cells_[static_cast<size_t>(cell)].rowid; }
    // The bytes of the page and where a cell's stored part lies in them.
    const unsigned char* page() const { return page_; }
    std::uint32_t cellStart(int cell) const { return cells_[static_cast<size_t>(cell)].start; }
    std::uint32_t cellEnd(int cell) const { return cells_[static_cast<size_t>(cell)].end; }
    bool overflows(int cell) const { return cells_[static_cast<size_t>(cell)].overflow != 0; }
    // The row of a cell; false when its record is not one of three plain columns.
    // The views live until the next call.
    bool row(int cell, PageRow& out);

  private:
    struct Cell {
        std::int64_t rowid;
        std::uint32_t start, end;  // the stored part of the payload
        std::uint64_t payload;     // its whole size
        std::uint32_t overflow;    // first overflow page, 0 for none
    };
    bool gather(const Cell& c);

    const PageSource& pages_;
    FileLayout layout_;
    const unsigned char* page_ = nullptr;  // in the mapping or in `copy_`
    std::vector<unsigned char> copy_;
    std::vector<unsigned char> overflowCopy_;
    std::vector<Cell> cells_;
    std::string payload_;
    char numbers_[3][24];
};

// A read transaction on a connection of its own that holds the file still, and
// what a reader of its pages needs. Null when the file or the table is not one
// the reader understands (a WAL file, another encoding, another schema...).
class HeldTable {
  public:
    static std::unique_ptr<HeldTable> open(const QString& connectString, const QString& table);
    ~HeldTable();
    HeldTable(const HeldTable&) = delete;
    HeldTable& operator=(const HeldTable&) = delete;

    const PageSource& pages() const { return *pages_; }
    const FileLayout& layout() const { return layout_; }
    const std::vector<LeafPage>& leaves() const { return leaves_; }
    // Whether several threads may read the pages at once.
    bool sharedReads() const { return sharedReads_; }

  private:
    HeldTable();
    std::unique_ptr<Connection> c_;
    std::unique_ptr<PageSource> pages_;
    FileLayout layout_;
    std::vector<LeafPage> leaves_;
    bool sharedReads_ = false;
};

}  // namespace adr
