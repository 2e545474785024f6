#include "store/collation.h"

#include <sqlite3.h>

#include <QString>
#include <cstring>
#include <memory>
#include <string>

#include "store/text_fold.h"

namespace adr {

namespace {

void deleteFolded(void* p) { delete static_cast<std::u32string*>(p); }

// An extraction of several words asks for each word in the same three columns of
// a row, so the same texts come back for the next word: keep the last foldings.
class FoldMemo {
  public:
    const std::u32string& fold(std::string_view text) {
        for (int i = 0; i < kSlots; ++i)
            if (raw_[i].size() == text.size() &&
                std::memcmp(raw_[i].data(), text.data(), text.size()) == 0)
                return folded_[i];
        const int i = next_;
        next_ = (next_ + 1) % kSlots;
        raw_[i].assign(text);
        foldUtf8(text, folded_[i]);
        return folded_[i];
    }

  private:
    static constexpr int kSlots = 4;
    std::string raw_[kSlots];
    std::u32string folded_[kSlots];
    int next_ = 0;
};

// JA_CONTAINS(text, word): 1 when the folded word occurs in the folded text;
// NULL for a NULL text, so an empty word matches every column holding a value.
void jaContains(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* needle = static_cast<std::u32string*>(sqlite3_get_auxdata(ctx, 1));
    if (!needle) {
        auto folded = std::make_unique<std::u32string>();
        const auto* w = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        foldUtf8(std::string_view(w, static_cast<size_t>(sqlite3_value_bytes(argv[1]))), *folded);
        needle = folded.release();
        sqlite3_set_auxdata(ctx, 1, needle, deleteFolded);
        // SQLite may have freed it at once; fetch it back to be safe.
        needle = static_cast<std::u32string*>(sqlite3_get_auxdata(ctx, 1));
        if (!needle) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    if (needle->empty()) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    thread_local FoldMemo memo;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::u32string& hay =
        memo.fold(std::string_view(t, static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
    sqlite3_result_int(ctx, containsFolded(hay, *needle) ? 1 : 0);
}

}  // namespace

void registerJapanese(sqlite3* db) {
    sqlite3_create_collation_v2(db, COLLATION_NAME, SQLITE_UTF8, newCollator(), compareUtf8,
                                deleteCollator);
    sqlite3_create_function_v2(db, "JA_CONTAINS", 2,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               jaContains, nullptr, nullptr, nullptr);
}

int compareJapanese(QStringView a, QStringView b) {
    return compareUtf16(a.utf16(), static_cast<std::int32_t>(a.size()), b.utf16(),
                        static_cast<std::int32_t>(b.size()));
}

}  // namespace adr
