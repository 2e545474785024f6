#include "store/jet_reader.h"

#include <mdbtools.h>

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>

#include "store/jet_text.h"

namespace adr {

namespace {

// Page 0 of every Jet 3/Jet 4 file: a page type of 0, then the engine's name.
constexpr char kJetMagic[] = "\x00\x01\x00\x00Standard Jet DB";
constexpr std::size_t kJetMagicSize = sizeof(kJetMagic) - 1;

// A memo's header: its length in bytes, two flags for where it is kept.
constexpr std::uint32_t kMemoLengthMask = 0x3fffffff;
constexpr std::uint32_t kMemoInline = 0x80000000;  // in the row itself
constexpr std::uint32_t kMemoOneRow = 0x40000000;  // in one row of another page
// Data pages, and the marks of a row's place on one.
constexpr char kDataPage = 0x01;
constexpr std::uint32_t kMovedOrDeletedRow = 0xc000;
constexpr std::uint32_t kRowOffsetMask = 0x1fff;

bool sameName(const char* stored, const QString& wanted) {
    return QString::fromUtf8(stored).compare(wanted, Qt::CaseInsensitive) == 0;
}

}  // namespace

JetError::JetError(Kind kind, const QString& file, const QString& object)
    : std::runtime_error((file + QLatin1Char(' ') + object).toStdString()),
      kind_(kind),
      file_(file),
      object_(object) {}

QString JetError::reason() const {
    switch (kind_) {
        case Kind::NotAJetFile: return QStringLiteral("データベースではありません");
        case Kind::Unreadable: return QStringLiteral("データベースが壊れているため読み込めません");
        case Kind::MissingTable: return QStringLiteral("表がありません");
        case Kind::MissingColumn: return QStringLiteral("列「%1」がありません").arg(object_);
        case Kind::BadValue:
            return QStringLiteral("列「%1」を読み込めない行があります").arg(object_);
    }
    return {};
}

bool looksLikeJetFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(static_cast<qint64>(kJetMagicSize));
    return head.size() == static_cast<qsizetype>(kJetMagicSize) &&
           std::equal(head.begin(), head.end(), kJetMagic);
}

// --- database ---------------------------------------------------------------

struct JetDatabase::Handle {
    MdbHandle* mdb = nullptr;
    QFile pages;
    ~Handle() {
        if (mdb) mdb_close(mdb);
    }
};

JetDatabase::JetDatabase(std::unique_ptr<Handle> handle, QString path)
    : handle_(std::move(handle)), path_(std::move(path)) {}

JetDatabase::JetDatabase(JetDatabase&& other) noexcept = default;
JetDatabase& JetDatabase::operator=(JetDatabase&& other) noexcept = default;
JetDatabase::~JetDatabase() = default;

JetDatabase JetDatabase::open(const QString& path) {
    if (!looksLikeJetFile(path)) throw JetError(JetError::Kind::NotAJetFile, path);
    // libmdb reads both when it opens the file: Jet 3 keeps no code page of its
    // own, and this program's texts are Japanese.
    ::setenv("MDB_JET3_CHARSET", "CP932", 1);
    ::setenv("MDB_ICONV", "UTF-8", 1);
    auto handle = std::make_unique<Handle>();
    handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!handle->mdb) throw JetError(JetError::Kind::NotAJetFile, path);
    handle->pages.setFileName(path);
    if (!handle->pages.open(QIODevice::ReadOnly)) throw JetError(JetError::Kind::Unreadable, path);
    if (!mdb_read_catalog(handle->mdb, MDB_TABLE)) throw JetError(JetError::Kind::Unreadable, path);
    return JetDatabase(std::move(handle), path);
}

QStringList JetDatabase::tableNames() const {
    QStringList names;
    GPtrArray* catalog = handle_->mdb->catalog;
    for (guint i = 0; catalog && i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

bool JetDatabase::hasTable(const QString& name) const {
    const QStringList names = tableNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

std::size_t JetDatabase::bindSize() const { return handle_->mdb->bind_size; }

// --- table ------------------------------------------------------------------

struct JetTable::State {
    MdbHandle* mdb = nullptr;
    MdbTableDef* table = nullptr;
    QFile* pages = nullptr;  // the file again, for the pages of long memos
    QString file;
    enum class Kind { Text, Memo, Other };
    struct Bound {
        MdbColumn* column = nullptr;
        Kind kind = Kind::Other;
        std::vector<char> buffer;  // bind size, for values libmdb converts
        int length = 0;
    };
    std::vector<Bound> columns;
    std::uint32_t fetched = 0;  // rows since the last rewind
    int columnsEver = 0;        // the most columns a row of the table may have

    // libmdb skips, without an error, a row it cannot split into fields and a
    // data page it cannot read; the table's own row count tells that from the
    // real end.
    bool countDiffers(std::uint32_t rows) const { return rows != table->num_rows; }

    ~State() {
        if (table) mdb_free_tabledef(table);
    }

    bool jet4() const { return !IS_JET3(mdb); }

    // The stored bytes of the current row's value of `column`: empty for a
    // Null, nullopt for a place outside the page.
    std::optional<QByteArrayView> rawValue(const MdbColumn* column) const {
        const int start = column->cur_value_start;
        const int size = column->cur_value_len;
        if (size == 0) return QByteArrayView();
        if (size < 0 || start < 0 || start + size > mdb->fmt->pg_size) return std::nullopt;
        return QByteArrayView(reinterpret_cast<const char*>(mdb->pg_buf) + start, size);
    }

    // libmdb splits whatever bytes a row's place points to, and gives a Null
    // for every column it does not find there. A row begins with its number of
    // columns, never more than the table has had: a column deleted after the
    // row was written keeps its place in it, and the table's definition counts
    // it still.
    bool rowLooksWhole() const {
        int start = 0;
        std::size_t size = 0;
        if (table->cur_row == 0 ||
            mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &size) != 0)
            return false;
        start &= static_cast<int>(kRowOffsetMask);
        if (size < 2 ||
            static_cast<std::size_t>(start) + size > static_cast<std::size_t>(mdb->fmt->pg_size))
            return false;
        const unsigned int stored = jet4() ? mdb_get_int16(mdb->pg_buf, start) : mdb->pg_buf[start];
        int most = 0;
        for (guint i = 0; i < table->num_cols; ++i)
            most = std::max(
                most,
                static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->row_col_num + 1);
        most = std::max(most, columnsEver);
        if (stored < 1 || stored > static_cast<unsigned int>(most)) return false;
        return !jet4() || varPlacesInRow(start, size, stored);
    }

    int int16At(std::size_t at) const {
        return static_cast<int>(mdb->pg_buf[at]) | (static_cast<int>(mdb->pg_buf[at + 1]) << 8);
    }

    // A Jet 4 row ends with its null mask; before it, the number of variable
    // columns it stores, then where each of them begins, last the end of their
    // data. The row itself says how many it has: each place in order, within
    // the row and before that table.
    bool varPlacesInRow(int start, std::size_t size, unsigned int stored) const {
        if (table->num_var_cols == 0) return true;
        const std::size_t mask = (stored + 7) / 8;
        if (size < mask + 4) return false;
        const std::size_t countAt = size - mask - 2;
        const auto vars =
            static_cast<std::size_t>(int16At(static_cast<std::size_t>(start) + countAt));
        if (vars > stored || countAt < 2 + 2 * (vars + 1)) return false;
        const std::size_t placesAt = countAt - 2 * (vars + 1);
        std::size_t previous = 2;  // after the number of columns
        for (std::size_t i = 0; i <= vars; ++i) {
            const auto at = static_cast<std::size_t>(
                int16At(static_cast<std::size_t>(start) + countAt - 2 - 2 * i));
            if (at < previous || at > placesAt) return false;
            previous = at;
        }
        return true;
    }

    // Row `row` of page `page`, read from the file itself so that libmdb's page
    // buffer stays on the current data page. Nullopt for a page the file does
    // not have whole, or a row that is not there.
    std::optional<QByteArray> lvalRow(std::uint32_t page, std::uint32_t row) const {
        const auto pageSize = static_cast<qint64>(mdb->fmt->pg_size);
        const int rco = mdb->fmt->row_count_offset;
        if (page == 0 || !pages->seek(static_cast<qint64>(page) * pageSize)) return std::nullopt;
        const QByteArray buf = pages->read(pageSize);
        if (buf.size() != pageSize || buf[0] != kDataPage) return std::nullopt;
        auto int16At = [&](qsizetype at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(buf[at]) |
                                              (static_cast<unsigned char>(buf[at + 1]) << 8));
        };
        const std::uint32_t rows = int16At(rco);
        if (row >= rows || rco + 2 + 2 * rows > static_cast<std::uint32_t>(pageSize))
            return std::nullopt;
        const std::uint32_t startWord = int16At(rco + 2 + 2 * row);
        if (startWord & kMovedOrDeletedRow) return std::nullopt;
        const std::uint32_t start = startWord & kRowOffsetMask;
        const std::uint32_t end = row == 0 ? static_cast<std::uint32_t>(pageSize)
                                           : int16At(rco + 2 * row) & kRowOffsetMask;
        if (start < rco + 2 + 2 * rows || start > end || end > static_cast<std::uint32_t>(pageSize))
            return std::nullopt;
        return buf.mid(start, end - start);
    }

    // The stored bytes of a memo, whole, or nullopt when they are not all
    // there: every memo keeps its length in its header, and nothing shorter or
    // longer is taken for it.
    std::optional<QByteArray> memoBytes(const MdbColumn* column) const {
        const std::optional<QByteArrayView> stored = rawValue(column);
        if (!stored) return std::nullopt;
        const QByteArrayView field = *stored;
        if (field.isEmpty()) return QByteArray();  // Null
        if (field.size() < MDB_MEMO_OVERHEAD) return std::nullopt;
        auto int32At = [&](qsizetype at) {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= static_cast<std::uint32_t>(static_cast<unsigned char>(field[at + i]))
                     << (8 * i);
            return v;
        };
        const std::uint32_t head = int32At(0);
        const std::size_t length = head & kMemoLengthMask;
        const std::uint32_t flags = head & ~kMemoLengthMask;
        const std::uint32_t first = int32At(4);
        if (flags == kMemoInline) {
            if (static_cast<std::size_t>(field.size()) - MDB_MEMO_OVERHEAD != length)
                return std::nullopt;
            return field.sliced(MDB_MEMO_OVERHEAD).toByteArray();
        }
        if (length == 0) return std::nullopt;  // Jet keeps an empty memo inline
        if (flags == kMemoOneRow) {
            std::optional<QByteArray> row = lvalRow(first >> 8, first & 0xff);
            if (!row || static_cast<std::size_t>(row->size()) != length) return std::nullopt;
            return row;
        }
        if (flags != 0) return std::nullopt;
        // A chain of rows, each the next row's place and then a part of the memo.
        QByteArray out;
        std::set<std::uint32_t> seen;
        for (std::uint32_t at = first; at != 0;) {
            if (!seen.insert(at).second) return std::nullopt;  // a loop
            std::optional<QByteArray> row = lvalRow(at >> 8, at & 0xff);
            if (!row || row->size() < 4) return std::nullopt;
            at = static_cast<std::uint32_t>(static_cast<unsigned char>((*row)[0])) |
                 static_cast<std::uint32_t>(static_cast<unsigned char>((*row)[1])) << 8 |
                 static_cast<std::uint32_t>(static_cast<unsigned char>((*row)[2])) << 16 |
                 static_cast<std::uint32_t>(static_cast<unsigned char>((*row)[3])) << 24;
            out += QByteArrayView(*row).sliced(4);
            if (static_cast<std::size_t>(out.size()) > length) return std::nullopt;
        }
        if (static_cast<std::size_t>(out.size()) != length) return std::nullopt;
        return out;
    }

    // The current row's value of `bound` as text; nullopt when it is stored
    // but cannot be read whole and unchanged.
    std::optional<QString> value(const Bound& bound) const {
        switch (bound.kind) {
            case Kind::Text: {
                const std::optional<QByteArrayView> stored = rawValue(bound.column);
                if (!stored) return std::nullopt;
                return decodeJetText(*stored, jet4());
            }
            case Kind::Memo: {
                const std::optional<QByteArray> bytes = memoBytes(bound.column);
                if (!bytes) return std::nullopt;
                return decodeJetText(*bytes, jet4());
            }
            case Kind::Other: break;
        }
        return QString::fromUtf8(bound.buffer.data(), std::max(0, bound.length));
    }
};

JetTable::JetTable(std::unique_ptr<State> state, QString name)
    : state_(std::move(state)), name_(std::move(name)) {
    row_.resize(state_->columns.size());
}

JetTable::JetTable(JetTable&& other) noexcept = default;
JetTable& JetTable::operator=(JetTable&& other) noexcept = default;
JetTable::~JetTable() = default;

JetTable JetDatabase::openTable(const QString& name, const QStringList& columns) {
    MdbHandle* mdb = handle_->mdb;
    MdbCatalogEntry* found = nullptr;
    GPtrArray* catalog = mdb->catalog;
    for (guint i = 0; catalog && i < catalog->len && !found; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry->object_type == MDB_TABLE && sameName(entry->object_name, name)) found = entry;
    }
    if (!found) throw JetError(JetError::Kind::MissingTable, path_, name);

    // A Jet file is whole pages. libmdb reads a page cut short as if the rest
    // were there, and a row of it as Nulls.
    if (handle_->pages.size() % mdb->fmt->pg_size != 0)
        throw JetError(JetError::Kind::Unreadable, path_, name);

    auto state = std::make_unique<JetTable::State>();
    state->mdb = mdb;
    state->pages = &handle_->pages;
    state->file = path_;
    state->table = mdb_read_table(found);
    if (!state->table || !mdb_read_columns(state->table))
        throw JetError(JetError::Kind::Unreadable, path_, name);

    // Deleting a column lowers the table's count of columns, not this one.
    const auto defPage = static_cast<qint64>(found->table_pg) * mdb->fmt->pg_size;
    if (handle_->pages.seek(defPage + mdb->fmt->tab_num_cols_offset - 4)) {
        const QByteArray ever = handle_->pages.read(2);
        if (ever.size() == 2)
            state->columnsEver =
                static_cast<unsigned char>(ever[0]) | (static_cast<unsigned char>(ever[1]) << 8);
    }

    state->columns.resize(static_cast<std::size_t>(columns.size()));
    for (qsizetype c = 0; c < columns.size(); ++c) {
        JetTable::State::Bound& bound = state->columns[static_cast<std::size_t>(c)];
        int number = -1;
        for (guint i = 0; i < state->table->num_cols; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(state->table->columns, i));
            if (sameName(column->name, columns[c])) {
                bound.column = column;
                number = static_cast<int>(i) + 1;
                break;
            }
        }
        if (!bound.column) throw JetError(JetError::Kind::MissingColumn, path_, columns[c]);
        // Texts and memos are left unbound and decoded here from the stored
        // bytes: libmdb cuts memos at its bind size, and turns characters
        // outside the BMP and lone surrogates into "?" and a U+0000 into the
        // end of the text.
        if (bound.column->col_type == MDB_TEXT)
            bound.kind = JetTable::State::Kind::Text;
        else if (bound.column->col_type == MDB_MEMO)
            bound.kind = JetTable::State::Kind::Memo;
        else {
            bound.buffer.assign(mdb->bind_size, '\0');
            mdb_bind_column(state->table, number, bound.buffer.data(), &bound.length);
        }
    }
    mdb_rewind_table(state->table);
    return JetTable(std::move(state), name);
}

bool JetTable::next() {
    State& s = *state_;
    if (!mdb_fetch_row(s.table)) {
        if (s.countDiffers(s.fetched)) throw JetError(JetError::Kind::Unreadable, s.file, name_);
        return false;
    }
    ++s.fetched;
    if (!s.rowLooksWhole()) throw JetError(JetError::Kind::Unreadable, s.file, name_);
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        const State::Bound& bound = s.columns[i];
        std::optional<QString> value = s.value(bound);
        if (!value)
            throw JetError(JetError::Kind::BadValue, s.file, QString::fromUtf8(bound.column->name));
        row_[i] = std::move(*value);
    }
    return true;
}

std::int64_t JetTable::countRows() {
    State& s = *state_;
    // Counting needs no values: unbind for the scan, bind again afterwards.
    std::vector<std::pair<void*, int*>> saved;
    for (guint i = 0; i < s.table->num_cols; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(s.table->columns, i));
        saved.emplace_back(column->bind_ptr, column->len_ptr);
        column->bind_ptr = nullptr;
        column->len_ptr = nullptr;
    }
    mdb_rewind_table(s.table);
    std::int64_t count = 0;
    while (mdb_fetch_row(s.table)) ++count;
    for (guint i = 0; i < s.table->num_cols; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(s.table->columns, i));
        column->bind_ptr = saved[i].first;
        column->len_ptr = saved[i].second;
    }
    mdb_rewind_table(s.table);
    s.fetched = 0;
    if (s.countDiffers(static_cast<std::uint32_t>(count)))
        throw JetError(JetError::Kind::Unreadable, s.file, name_);
    return count;
}

}  // namespace adr
