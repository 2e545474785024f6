#pragma once

#include <cstdint>

// The ICU side of the name order, free of Qt, so that the loadable SQLite
// extension is built from the same code as the program.
namespace adr {

inline constexpr const char* COLLATION_NAME = "JAPANESE";

// The application id stamped on files this program creates.
inline constexpr std::int32_t APPLICATION_ID = 0x41445231;

// A collator of its own for one connection; throws std::runtime_error when
// ICU has no "ja" collator. Freed with deleteCollator.
void* newCollator();
void deleteCollator(void* collator);
// The comparison SQLite calls with two UTF-8 texts.
int compareUtf8(void* collator, int lenA, const void* a, int lenB, const void* b);
// Compares two UTF-16 texts with the shared collator.
int compareUtf16(const char16_t* a, std::int32_t lenA, const char16_t* b, std::int32_t lenB);

// The collator's version, packed for PRAGMA user_version.
std::int32_t collatorVersion();

}  // namespace adr
