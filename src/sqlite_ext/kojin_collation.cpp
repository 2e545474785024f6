// The JAPANESE collation as a loadable SQLite extension, for the sqlite3 shell
// and other programs: `.load kojin_collation`, or load_extension() from a
// program. Refuses to load on a data file whose name index was built with
// another collator version, since a write would then corrupt that index.

#include <sqlite3ext.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "store/collation_icu.h"

SQLITE_EXTENSION_INIT1

namespace {

struct Stamp {
    std::string schema;
    std::int64_t applicationId = 0;
    std::int64_t userVersion = 0;
};

std::int64_t pragmaValue(sqlite3* db, const std::string& schema, const char* pragma) {
    std::string sql = "PRAGMA \"";
    for (char c : schema) sql += c == '"' ? std::string("\"\"") : std::string(1, c);
    sql += "\".";
    sql += pragma;
    sqlite3_stmt* st = nullptr;
    std::int64_t value = 0;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
}

// The stamps of every database open on the connection (main and attached ones).
std::vector<Stamp> stamps(sqlite3* db) {
    std::vector<Stamp> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &st, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (name) out.push_back({name});
    }
    sqlite3_finalize(st);
    for (Stamp& s : out) {
        s.applicationId = pragmaValue(db, s.schema, "application_id");
        s.userVersion = pragmaValue(db, s.schema, "user_version");
    }
    return out;
}

char* message(const std::string& text) { return sqlite3_mprintf("%s", text.c_str()); }

// A packed collator version as ICU writes it: 153.120.0.0.
std::string dotted(std::int64_t packed) {
    const auto v = static_cast<std::uint32_t>(packed);
    return std::to_string(v >> 24) + '.' + std::to_string((v >> 16) & 0xff) + '.' +
           std::to_string((v >> 8) & 0xff) + '.' + std::to_string(v & 0xff);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_kojincollation_init(
    sqlite3* db, char** errorMessage, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    try {
        const std::int32_t version = adr::collatorVersion();
        // The same rule as the program: a file of ours stamped with another
        // collator version needs its index rebuilt, which only the program does.
        for (const Stamp& s : stamps(db)) {
            if (s.applicationId != adr::APPLICATION_ID || s.userVersion == version) continue;
            *errorMessage = message(
                "JAPANESE 照合順序を登録しません: データベース \"" + s.schema +
                "\" の名前の索引は照合器の版 " + dotted(s.userVersion) +
                " で作られていますが、この ICU の照合器は版 " + dotted(version) +
                " です。プログラムで一度開くと索引が作り直されます。 (the name index was built "
                "with collator version " +
                dotted(s.userVersion) + ", ICU's is " + dotted(version) +
                "; open the file once with kojin to rebuild it)");
            return SQLITE_ERROR;
        }
        void* collator = adr::newCollator();
        const int rc = sqlite3_create_collation_v2(db, adr::COLLATION_NAME, SQLITE_UTF8, collator,
                                                   adr::compareUtf8, adr::deleteCollator);
        if (rc != SQLITE_OK) {
            adr::deleteCollator(collator);
            *errorMessage =
                message(std::string("JAPANESE 照合順序を登録できません: ") + sqlite3_errmsg(db));
        }
        return rc;
    } catch (const std::exception& e) {
        *errorMessage = message(std::string("JAPANESE 照合順序を登録できません: ") + e.what());
        return SQLITE_ERROR;
    }
}
