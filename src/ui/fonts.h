#pragma once

#include <QFont>

namespace adr {

// The Japanese faces the screens name, with the installed Japanese gothic or
// mincho standing in where the named one is missing.
QFont gothicFont(double points);              // "ＭＳ ゴシック"
QFont proportionalGothicFont(double points);  // "ＭＳ Ｐゴシック"
QFont minchoFont(double points);              // "ＭＳ 明朝"
// The toolkit's default font for screens that name none.
QFont defaultScreenFont();

}  // namespace adr
