/*
 * Wraps ICU's collator behind void pointers and plain integers, so callers need no ICU types.
 * prototype() builds one collator on first use; newCollator() clones it for a connection to hold,
 * while compareUtf16() and collatorVersion() use it directly.
 */
#include "store/collation_icu.h"

#include <unicode/ucol.h>
#include <unicode/uvernum.h>

#include <stdexcept>

namespace adr {

namespace {

// "ja" at secondary strength: case, width and hiragana/katakana do not count,
// voiced marks do.
UCollator* prototype() {
    // Initialised once even with several threads calling; if the lambda throws, the next call
    // tries again.
    static UCollator* collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("ja", &status);
        if (U_FAILURE(status)) throw std::runtime_error("ICU collator for ja is not available");
        ucol_setStrength(c, UCOL_SECONDARY);
        return c;
    }();
    return collator;
}

}  // namespace

// The clone keeps the secondary strength; whoever takes it must hand it to deleteCollator() once.
void* newCollator() {
    UErrorCode status = U_ZERO_ERROR;
#if U_ICU_VERSION_MAJOR_NUM >= 71
    UCollator* clone = ucol_clone(prototype(), &status);
#else
    UCollator* clone = ucol_safeClone(prototype(), nullptr, nullptr, &status);
#endif
    if (U_FAILURE(status)) throw std::runtime_error("cannot clone the ICU collator");
    return clone;
}

void deleteCollator(void* collator) { ucol_close(static_cast<UCollator*>(collator)); }

int compareUtf8(void* collator, int lenA, const void* a, int lenB, const void* b) {
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<int>(ucol_strcollUTF8(static_cast<UCollator*>(collator),
                                             static_cast<const char*>(a), lenA,
                                             static_cast<const char*>(b), lenB, &status));
}

int compareUtf16(const char16_t* a, std::int32_t lenA, const char16_t* b, std::int32_t lenB) {
    return static_cast<int>(ucol_strcoll(prototype(), reinterpret_cast<const UChar*>(a), lenA,
                                         reinterpret_cast<const UChar*>(b), lenB));
}

std::int32_t collatorVersion() {
    UVersionInfo v;
    ucol_getVersion(prototype(), v);
    return static_cast<std::int32_t>((std::uint32_t(v[0]) << 24) | (std::uint32_t(v[1]) << 16) |
                                     (std::uint32_t(v[2]) << 8) | std::uint32_t(v[3]));
}

}  // namespace adr
