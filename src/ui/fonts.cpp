#include "ui/fonts.h"

#include <QStringList>

namespace adr {

namespace {

// Drawn where the Japanese face has no glyph. Named, not left to the system's
// fallback, which finds a black-and-white face for some emoji first (DejaVu).
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

QFont make(QStringList families, double points) {
    families << kEmojiFamily;
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    return f;
}

}  // namespace

QFont gothicFont(double points) {
    return make({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                 QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans CJK JP")},
                points);
}

QFont proportionalGothicFont(double points) {
    return make({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                 QStringLiteral("Noto Sans CJK JP")},
                points);
}

QFont minchoFont(double points) {
    return make({QStringLiteral("ＭＳ 明朝"), QStringLiteral("MS Mincho"),
                 QStringLiteral("Noto Serif CJK JP"), QStringLiteral("Noto Sans CJK JP")},
                points);
}

QFont defaultScreenFont() { return make({QStringLiteral("Noto Sans CJK JP")}, 9); }

}  // namespace adr
