#include "store/list/table_pages.h"

#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include "store/connection.h"
#include "store/db_error.h"

namespace adr {

namespace {

// SQLite refuses deeper trees; so do we, a little earlier.
constexpr int kMaxDepth = 18;
// SQLite's own largest text or blob; a bigger payload is not understood.
constexpr std::uint64_t kMaxPayload = 1000000000;
constexpr std::uint8_t kInteriorTable = 0x05;
constexpr std::uint8_t kLeafTable = 0x0D;
constexpr std::uint8_t kInteriorIndex = 0x02;
constexpr std::uint8_t kLeafIndex = 0x0A;

std::uint32_t get2(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t get4(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A varint within [p, end): its value and length, 0 when it runs past the end.
inline int varint(const unsigned char* p, const unsigned char* end, std::uint64_t& v) {
    if (p < end && p[0] < 0x80) {
        v = p[0];
        return 1;
    }
    if (p + 1 < end && p[1] < 0x80) {
        v = (std::uint64_t{p[0] & 0x7Fu} << 7) | p[1];
        return 2;
    }
    v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end) return 0;
        if (i == 8) {
            v = (v << 8) | p[i];
            return 9;
        }
        v = (v << 7) | (p[i] & 0x7Fu);
        if (!(p[i] & 0x80u)) return i + 1;
    }
    return 0;
}

// The page that holds the locking bytes: SQLite never stores anything there.
std::uint32_t pendingBytePage(std::uint32_t pageSize) { return 0x40000000u / pageSize + 1; }

bool validPage(std::uint32_t page, const FileLayout& l) {
    return page >= 2 && page <= l.pages && page != pendingBytePage(l.pageSize);
}

// The page's bytes: in the mapping when there is one, else read into `copy`.
const unsigned char* readPage(const PageSource& src, const FileLayout& l, std::uint32_t page,
                              std::vector<unsigned char>& copy) {
    const std::uint64_t offset = static_cast<std::uint64_t>(page - 1) * l.pageSize;
    if (const unsigned char* all = src.bytes())
        return offset + l.pageSize <= src.size() ? all + offset : nullptr;
    copy.resize(l.pageSize);
    return src.read(offset, copy.data(), l.pageSize) ? copy.data() : nullptr;
}

// Leaves are all at one depth, as SQLite keeps them: the walk reads interior
// pages only and leaves each leaf's own check to the reader, so the leaves are
// first touched by the threads that scan them.
struct Walk {
    const PageSource& src;
    const FileLayout& layout;
    int leafDepth;
    std::vector<bool> seen;
    std::vector<LeafPage>& out;
    std::vector<unsigned char> buffer;

    bool visit(std::uint32_t page, int depth, std::int64_t above, std::int64_t upTo,
               bool unbounded) {
        if (!validPage(page, layout) || seen[page] || depth > leafDepth) return false;
        seen[page] = true;
        if (depth == leafDepth) {
            out.push_back({page, above, upTo, unbounded, depth == 0});
            return true;
        }
        const unsigned char* p = readPage(src, layout, page, buffer);
        if (!p) return false;
        const std::uint32_t n = get2(p + 3);
        if (p[0] != kInteriorTable || n == 0) return false;
        const std::uint32_t usable = layout.usable;
        if (12 + 2 * n > usable || n > (usable - 8) / 6) return false;
        // The children are read after this page: it is copied first. Its mapping
        // is let go at once: where the page cache holds the file in huge pages,
        // each page touched here maps 2 MB, and the walk reaches every part of
        // the file before the scan has dropped any of it.
        const std::vector<unsigned char> self(p, p + usable);
        src.release(static_cast<std::uint64_t>(page - 1) * layout.pageSize, layout.pageSize);
        const unsigned char* end = self.data() + usable;
        std::int64_t lower = above;
        bool open = unbounded;
        for (std::uint32_t i = 0; i <= n; ++i) {
            std::uint32_t child;
            std::int64_t key;
            if (i < n) {
                const std::uint32_t at = get2(self.data() + 12 + 2 * i);
                if (at < 12 + 2 * n || at + 4 > usable) return false;
                child = get4(self.data() + at);
                std::uint64_t k;
                if (!varint(self.data() + at + 4, end, k)) return false;
                key = static_cast<std::int64_t>(k);
                // Keys rise, and stay within what the parent allows.
                if ((!open && key <= lower) || key > upTo) return false;
            } else {
                child = get4(self.data() + 8);
                key = upTo;
            }
            if (!visit(child, depth + 1, lower, key, open)) return false;
            lower = key;
            open = false;
        }
        return true;
    }
};

// Sums the cells of an index's pages. A leaf is read no further than its
// header; an interior page whole, for its children.
struct IndexCount {
    const PageSource& src;
    const FileLayout& layout;
    std::vector<bool> seen;
    int leafDepth = -1;
    std::int64_t total = 0;

    bool visit(std::uint32_t page, int depth) {
        if (!validPage(page, layout) || seen[page] || depth > kMaxDepth) return false;
        seen[page] = true;
        const std::uint64_t offset = static_cast<std::uint64_t>(page - 1) * layout.pageSize;
        unsigned char copy[12];
        const unsigned char* head = copy;
        if (const unsigned char* all = src.bytes()) {
            if (offset + layout.pageSize > src.size()) return false;
            head = all + offset;
        } else if (!src.read(offset, copy, sizeof copy)) {
            return false;
        }
        const std::uint32_t n = get2(head + 3);
        const std::uint32_t usable = layout.usable;
        if (n > (usable - 8) / 6) return false;
        if (head[0] == kLeafIndex) {
            if (leafDepth < 0) leafDepth = depth;
            // Only the root may be empty; SQLite takes any other empty page as damage.
            if (depth != leafDepth || (n == 0 && depth > 0) || 8 + 2 * n > usable) return false;
            total += n;
            return true;
        }
        if (head[0] != kInteriorIndex || n == 0 || 12 + 2 * n > usable) return false;
        if (leafDepth >= 0 && depth >= leafDepth) return false;
        std::vector<unsigned char> buffer;
        const unsigned char* self = readPage(src, layout, page, buffer);
        if (!self) return false;
        // Each cell of an interior page is an entry of its own.
        total += n;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t at = get2(self + 12 + 2 * i);
            if (at < 12 + 2 * n || at + 4 > usable) return false;
            if (!visit(get4(self + at), depth + 1)) return false;
        }
        return visit(get4(self + 8), depth + 1);
    }
};

// How deep the leaves lie, down the first child of each page; -1 when the
// path is not made of table pages.
int leafDepthFrom(const PageSource& src, const FileLayout& layout, std::uint32_t root) {
    std::vector<unsigned char> buffer;
    std::uint32_t page = root;
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        if (!validPage(page, layout)) return -1;
        const unsigned char* p = readPage(src, layout, page, buffer);
        if (!p) return -1;
        if (p[0] == kLeafTable) return depth;
        if (p[0] != kInteriorTable || get2(p + 3) == 0) return -1;
        const std::uint32_t at = get2(p + 12);
        if (at + 4 > layout.usable) return -1;
        page = get4(p + at);
    }
    return -1;
}

}  // namespace

SqliteFilePages::SqliteFilePages(sqlite3_file* file) : file_(file) {
    sqlite3_int64 s = 0;
    if (file_->pMethods->xFileSize(file_, &s) == SQLITE_OK && s > 0)
        size_ = static_cast<std::uint64_t>(s);
    // One fetch of the whole file: the workers then read the mapping, never
    // SQLite's handle, and nothing is copied.
    void* p = nullptr;
    if (size_ > 0 && size_ <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) &&
        file_->pMethods->iVersion >= 3 && file_->pMethods->xFetch &&
        file_->pMethods->xFetch(file_, 0, static_cast<int>(size_), &p) == SQLITE_OK && p)
        mapped_ = static_cast<const unsigned char*>(p);
}

SqliteFilePages::~SqliteFilePages() {
    if (mapped_) file_->pMethods->xUnfetch(file_, 0, const_cast<unsigned char*>(mapped_));
}

void SqliteFilePages::release(std::uint64_t offset, std::uint64_t size) const {
    if (!mapped_ || offset >= size_) return;
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // Only whole pages of memory inside the range; the mapping starts on one.
    const std::uint64_t from = (offset + page - 1) / page * page;
    const std::uint64_t to = std::min(size_, offset + size) / page * page;
    if (to > from) madvise(const_cast<unsigned char*>(mapped_) + from, to - from, MADV_DONTNEED);
}

bool SqliteFilePages::read(std::uint64_t offset, unsigned char* out, size_t size) const {
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<sqlite3_int64>::max()))
        return false;
    return file_->pMethods->xRead(file_, out, static_cast<int>(size),
                                  static_cast<sqlite3_int64>(offset)) == SQLITE_OK;
}

bool BytePages::read(std::uint64_t offset, unsigned char* out, size_t size) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    std::memcpy(out, bytes_.data() + offset, size);
    return true;
}

std::optional<FileLayout> readLayout(const PageSource& src) {
    unsigned char h[100];
    if (!src.read(0, h, sizeof h)) return std::nullopt;
    if (std::memcmp(h, "SQLite format 3", 16) != 0) return std::nullopt;
    FileLayout l;
    const std::uint32_t size = get2(h + 16);
    l.pageSize = size == 1 ? 65536 : size;
    if (l.pageSize < 512 || l.pageSize > 65536 || (l.pageSize & (l.pageSize - 1)))
        return std::nullopt;
    // A rollback journal only: with a WAL the file alone is not the database.
    if (h[18] != 1 || h[19] != 1) return std::nullopt;
    if (h[21] != 64 || h[22] != 32 || h[23] != 32) return std::nullopt;
    l.usable = l.pageSize - h[20];
    if (l.usable < 480) return std::nullopt;
    // UTF-8 texts: the bytes are what a function is handed.
    if (get4(h + 56) != 1) return std::nullopt;
    const std::uint64_t filePages = src.size() / l.pageSize;
    std::uint64_t pages = get4(h + 28);
    // The count in the header holds only when written by a version that kept it.
    if (pages == 0 || std::memcmp(h + 24, h + 92, 4) != 0) pages = filePages;
    if (pages > filePages || pages > (1u << 28)) return std::nullopt;
    l.pages = static_cast<std::uint32_t>(pages);
    return l;
}

std::optional<std::vector<LeafPage>> readLeaves(const PageSource& src, const FileLayout& layout,
                                                std::uint32_t root) {
    std::vector<LeafPage> out;
    const int depth = leafDepthFrom(src, layout, root);
    if (depth < 0) return std::nullopt;
    Walk walk{src, layout, depth, std::vector<bool>(static_cast<size_t>(layout.pages) + 1, false),
              out, {}};
    if (!walk.visit(root, 0, std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max(), true))
        return std::nullopt;
    return out;
}

std::optional<std::int64_t> countIndexEntries(const PageSource& src, const FileLayout& layout,
                                              std::uint32_t root) {
    IndexCount count{src, layout, std::vector<bool>(static_cast<size_t>(layout.pages) + 1, false)};
    if (!count.visit(root, 0)) return std::nullopt;
    return count.total;
}

std::optional<std::int64_t> countFromIndexPages(Connection& c, const QString& table) {
    sqlite3* db = c.handle();
    if (!db || sqlite3_get_autocommit(db)) return std::nullopt;
    std::int64_t root = 0;
    {
        // An index of every row: not partial. This first read takes the shared
        // lock, which the caller's transaction then holds.
        ResultSet r = c.query(QStringLiteral("SELECT s.rootpage FROM pragma_index_list(?) AS l "
                                             "JOIN sqlite_schema AS s ON s.name = l.name "
                                             "WHERE l.partial = 0 AND s.type = 'index' "
                                             "AND s.tbl_name = ? LIMIT 1 ;"),
                              {table, table});
        if (!r.next()) return std::nullopt;
        root = r.int64(0);
    }
    if (root < 2 || root > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return std::nullopt;
    // Read, not mapped: the faults of a mapping cost more than a read of each
    // leaf's header.
    const SqliteFilePages pages(file);
    const std::optional<FileLayout> layout = readLayout(pages);
    if (!layout) return std::nullopt;
    return countIndexEntries(pages, *layout, static_cast<std::uint32_t>(root));
}

LeafReader::LeafReader(const PageSource& pages, const FileLayout& layout)
    : pages_(pages), layout_(layout) {}

bool LeafReader::load(const LeafPage& leaf) {
    cells_.clear();
    page_ = readPage(pages_, layout_, leaf.page, copy_);
    if (!page_) return false;
    const unsigned char* p = page_;
    const std::uint32_t usable = layout_.usable;
    const unsigned char* end = p + usable;
    if (p[0] != kLeafTable) return false;
    const std::uint32_t n = get2(p + 3);
    // Only the root may be empty; SQLite takes any other empty page as damage.
    if (n == 0 && !leaf.root) return false;
    if (8 + 2 * n > usable || n > (usable - 8) / 6) return false;
    const std::uint64_t maxLocal = usable - 35;
    const std::uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
    std::int64_t previous = leaf.above;
    bool first = leaf.unbounded;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t at = get2(p + 8 + 2 * i);
        if (at < 8 + 2 * n || at >= usable) return false;
        std::uint64_t payload, key;
        const int a = varint(p + at, end, payload);
        if (!a || payload > kMaxPayload) return false;
        const int b = varint(p + at + a, end, key);
        if (!b) return false;
        const auto rowid = static_cast<std::int64_t>(key);
        if ((!first && rowid <= previous) || rowid > leaf.upTo) return false;
        previous = rowid;
        first = false;
        Cell c{rowid, at + static_cast<std::uint32_t>(a + b), 0, payload, 0};
        std::uint64_t local = payload;
        if (payload > maxLocal) {
            const std::uint64_t surplus = minLocal + (payload - minLocal) % (usable - 4);
            local = surplus <= maxLocal ? surplus : minLocal;
        }
        if (c.start + local + (local < payload ? 4 : 0) > usable) return false;
        c.end = c.start + static_cast<std::uint32_t>(local);
        if (local < payload) {
            c.overflow = get4(p + c.end);
            if (!validPage(c.overflow, layout_)) return false;
        }
        cells_.push_back(c);
    }
    return true;
}

bool LeafReader::gather(const Cell& c) {
    payload_.assign(reinterpret_cast<const char*>(page_ + c.start), c.end - c.start);
    std::uint32_t next = c.overflow;
    const std::uint32_t room = layout_.usable - 4;
    // Each page carries `room` bytes: the chain's length follows from the size,
    // so a chain that loops ends all the same.
    while (payload_.size() < c.payload) {
        const unsigned char* o =
            validPage(next, layout_) ? readPage(pages_, layout_, next, overflowCopy_) : nullptr;
        if (!o) return false;
        const size_t take = std::min<std::uint64_t>(room, c.payload - payload_.size());
        payload_.append(reinterpret_cast<const char*>(o + 4), take);
        next = get4(o);
    }
    return true;
}

bool LeafReader::row(int cell, PageRow& out) {
    const Cell& c = cells_[static_cast<size_t>(cell)];
    const unsigned char* data;
    if (c.overflow == 0) {
        data = page_ + c.start;
    } else {
        if (!gather(c)) return false;
        data = reinterpret_cast<const unsigned char*>(payload_.data());
    }
    const std::uint64_t size = c.payload;
    const unsigned char* end = data + size;
    std::uint64_t header;
    const int h = varint(data, end, header);
    if (!h || header < static_cast<std::uint64_t>(h) || header > size || header > 98307)
        return false;
    const unsigned char* type = data + h;
    const unsigned char* typeEnd = data + header;
    std::uint64_t offset = header;
    out.rowid = c.rowid;
    out.fromNumbers = false;
    for (int col = 0; col < 3; ++col) {
        std::uint64_t t;
        const int n = varint(type, typeEnd, t);
        if (!n) return false;  // fewer columns: their defaults are SQLite's to give
        type += n;
        std::uint64_t len;
        if (t == 0) {
            len = 0;
        } else if (t <= 6 || t == 8 || t == 9) {
            static constexpr int kIntBytes[] = {0, 1, 2, 3, 4, 6, 8};
            len = t <= 6 ? static_cast<std::uint64_t>(kIntBytes[t]) : 0;
        } else if (t >= 12) {
            len = (t - 12) / 2;
        } else {
            return false;  // a real's text is SQLite's to write; 10 and 11 are reserved
        }
        if (len > size - offset) return false;
        const unsigned char* v = data + offset;
        if (t == 0) {
            out.columns[col] = {};
        } else if (t >= 12) {
            out.columns[col] = std::string_view(len ? reinterpret_cast<const char*>(v) : "",
                                                static_cast<size_t>(len));
        } else {
            std::int64_t value = t == 9 ? 1 : 0;
            if (t <= 6) {
                std::uint64_t u = v[0] & 0x80u ? ~std::uint64_t{0} : 0;  // sign-extended
                for (std::uint64_t k = 0; k < len; ++k) u = (u << 8) | v[k];
                value = static_cast<std::int64_t>(u);
            }
            const int w = std::snprintf(numbers_[col], sizeof numbers_[col], "%lld",
                                        static_cast<long long>(value));
            out.columns[col] = std::string_view(numbers_[col], static_cast<size_t>(w));
            out.fromNumbers = true;
        }
        offset += len;
    }
    // A fourth column, or bytes left over, are not what this table holds.
    return type == typeEnd && offset == size;
}

HeldTable::HeldTable() = default;

HeldTable::~HeldTable() {
    // The mapping is handed back while the transaction still holds the file.
    pages_.reset();
    if (c_ && c_->isOpen()) sqlite3_exec(c_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::unique_ptr<HeldTable> HeldTable::open(const QString& connectString, const QString& table) {
    std::unique_ptr<HeldTable> t(new HeldTable);
    t->c_ = std::make_unique<Connection>(Connection::open(connectString));
    Connection& c = *t->c_;
    sqlite3* db = c.handle();
    // The pages are read through SQLite's mapping of the file; the scan lets go
    // of each range once read, so the mapping never stays resident.
    c.execute(QStringLiteral("PRAGMA mmap_size = 2147418112"));
    c.execute(QStringLiteral("BEGIN"));
    // The first read takes the shared lock: no writer changes the file until the end.
    std::uint32_t root = 0;
    {
        ResultSet r = c.query(QStringLiteral("SELECT type, wr FROM pragma_table_list "
                                             "WHERE schema = 'main' AND name = ? ;"),
                              {table});
        if (!r.next() || r.text(0) != QLatin1String("table") || r.int64(1) != 0) return nullptr;
    }
    {
        ResultSet r = c.query(QStringLiteral("SELECT rootpage FROM sqlite_schema "
                                             "WHERE type = 'table' AND name = ? ;"),
                              {table});
        if (!r.next()) return nullptr;
        const std::int64_t page = r.int64(0);
        if (page < 2 || page > std::numeric_limits<std::uint32_t>::max()) return nullptr;
        root = static_cast<std::uint32_t>(page);
    }
    {
        // Exactly the three columns, none of them the rowid nor computed.
        ResultSet r = c.query(
            QStringLiteral("SELECT name, pk, hidden FROM pragma_table_xinfo(?) ;"), {table});
        const QString names[] = {QStringLiteral("名前"), QStringLiteral("電話"),
                                 QStringLiteral("内容")};
        int n = 0;
        while (r.next()) {
            if (n >= 3 || r.text(0) != names[n] || r.int64(1) != 0 || r.int64(2) != 0)
                return nullptr;
            ++n;
        }
        if (n != 3) return nullptr;
    }
    if (sqlite3_get_autocommit(db)) return nullptr;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return nullptr;
    sqlite3_vfs* vfs = nullptr;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs);
    // The unix files read with pread: several threads may read one at once.
    t->sharedReads_ = vfs && vfs->zName && std::strncmp(vfs->zName, "unix", 4) == 0;
    t->pages_ = std::make_unique<SqliteFilePages>(file);
    const std::optional<FileLayout> layout = readLayout(*t->pages_);
    if (!layout) return nullptr;
    t->layout_ = *layout;
    std::optional<std::vector<LeafPage>> leaves = readLeaves(*t->pages_, *layout, root);
    if (!leaves) return nullptr;
    t->leaves_ = std::move(*leaves);
    return t;
}

}  // namespace adr
