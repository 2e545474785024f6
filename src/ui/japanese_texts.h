#pragma once

namespace adr {

// Makes Japanese the application's locale and loads Qt's own Japanese texts, so
// the standard buttons and menus (OK / キャンセル, 元に戻す ...) speak Japanese.
// Needs a QCoreApplication; returns false when Qt's translation is not installed,
// in which case those texts stay English.
bool useJapaneseStandardTexts();

}  // namespace adr
