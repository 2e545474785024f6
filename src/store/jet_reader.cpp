#include "store/jet_reader.h"

#include <mdbtools.h>

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace adr {

namespace {

// Page 0 of every Jet 3/Jet 4 file: a page type of 0, then the engine's name.
constexpr char kJetMagic[] = "\x00\x01\x00\x00Standard Jet DB";
constexpr std::size_t kJetMagicSize = sizeof(kJetMagic) - 1;

// libmdb decodes a memo into a buffer of its bind size; one byte of a stored
// memo (code page 932 or UCS-2, compressed or not) never takes more than three
// bytes of UTF-8.
constexpr std::size_t kUtf8BytesPerStoredByte = 3;
constexpr std::size_t kMemoLengthMask = 0x3fffffff;  // the two top bits are flags
// libmdb reads no memo from 16 MB up.
constexpr std::size_t kLongestMemo = 0x00ffffff;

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
    QString file;
    struct Bound {
        MdbColumn* column = nullptr;
        bool memo = false;
        std::vector<char> buffer;  // bind size, for values other than memos
        int length = 0;
    };
    std::vector<Bound> columns;
    std::uint32_t fetched = 0;  // rows since the last rewind

    // libmdb ends a table early, without an error, at a data page it cannot
    // use; the table's own row count tells that from the real end.
    bool endedEarly(std::uint32_t rows) const { return rows < table->num_rows; }

    ~State() {
        if (table) mdb_free_tabledef(table);
    }

    // The whole memo of the current row; nullopt when it is stored but unreadable.
    std::optional<QString> memoText(const MdbColumn* column) const {
        const int start = column->cur_value_start;
        const int size = column->cur_value_len;
        if (size < MDB_MEMO_OVERHEAD) return QString();  // Null
        const std::size_t stored =
            static_cast<std::uint32_t>(mdb_get_int32(mdb->pg_buf, start)) & kMemoLengthMask;
        if (stored == 0) return QString();
        // Decode this memo with a bind size that holds all of it, then go back.
        const std::size_t usual = mdb->bind_size;
        mdb->bind_size =
            std::max(usual, std::min(stored, kLongestMemo) * kUtf8BytesPerStoredByte + 16);
        char* text = mdb_col_to_string(mdb, mdb->pg_buf, start, MDB_MEMO, size);
        mdb->bind_size = usual;
        if (!text) return std::nullopt;
        QString out = QString::fromUtf8(text);
        g_free(text);
        // libmdb gives the empty text for a memo whose pages it cannot follow
        // (two bytes are only the mark of a compressed text).
        if (out.isEmpty() && stored > 2) return std::nullopt;
        return out;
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

    auto state = std::make_unique<JetTable::State>();
    state->mdb = mdb;
    state->file = path_;
    state->table = mdb_read_table(found);
    if (!state->table || !mdb_read_columns(state->table))
        throw JetError(JetError::Kind::Unreadable, path_, name);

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
        // A memo is left unbound: libmdb would cut it at the bind size. It is
        // decoded whole from the row's page after each fetch instead.
        bound.memo = bound.column->col_type == MDB_MEMO;
        if (!bound.memo) {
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
        if (s.endedEarly(s.fetched)) throw JetError(JetError::Kind::Unreadable, s.file, name_);
        return false;
    }
    ++s.fetched;
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        const State::Bound& bound = s.columns[i];
        if (!bound.memo) {
            row_[i] = QString::fromUtf8(bound.buffer.data(), std::max(0, bound.length));
            continue;
        }
        std::optional<QString> memo = s.memoText(bound.column);
        if (!memo)
            throw JetError(JetError::Kind::BadValue, s.file, QString::fromUtf8(bound.column->name));
        row_[i] = std::move(*memo);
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
    if (s.endedEarly(static_cast<std::uint32_t>(count)))
        throw JetError(JetError::Kind::Unreadable, s.file, name_);
    return count;
}

}  // namespace adr
