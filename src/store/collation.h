#pragma once

#include <QStringView>
#include <cstdint>

#include "store/collation_icu.h"

struct sqlite3;

namespace adr {

// The Japanese order of names (COLLATION_NAME): ICU's "ja" collator at
// secondary strength, so case, width and hiragana/katakana do not count and
// voiced marks do.

// Registers the collation and the word-match function JA_CONTAINS(text, word)
// on a connection.
void registerJapanese(sqlite3* db);

int compareJapanese(QStringView a, QStringView b);

}  // namespace adr
