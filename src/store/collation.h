#pragma once

#include <QStringView>
#include <cstdint>

struct sqlite3;

namespace adr {

// The Japanese order of names: ICU's "ja" collator at secondary strength, so
// case, width and hiragana/katakana do not count and voiced marks do.
inline constexpr const char* COLLATION_NAME = "JAPANESE";

// Registers the collation and the word-match function JA_CONTAINS(text, word)
// on a connection.
void registerJapanese(sqlite3* db);

int compareJapanese(QStringView a, QStringView b);

// The collator's version, packed for PRAGMA user_version.
std::int32_t collatorVersion();

}  // namespace adr
