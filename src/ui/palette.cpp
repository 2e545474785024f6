/*
 * Converts packed colour numbers to QColor and back, and puts colours on widgets. Scheme colours
 * are looked up by role number and set one palette role at a time, while the functions that keep
 * system colours copy from the application's palette instead.
 */
#include "ui/palette.h"

#include <QApplication>
#include <QWidget>
#include <cmath>

#include "store/colors.h"

namespace adr {

QColor toQColor(std::uint32_t n) {
    // Red is the low byte and the top byte is ignored: 0x00FF8000 gives red 0, green 128, blue
    // 255.
    return QColor(static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                  static_cast<int>((n >> 16) & 0xFF));
}

std::uint32_t fromQColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

void setPaletteColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = w->palette();
    // Without a group, setColor covers the active, inactive and disabled groups alike.
    p.setColor(role, colour);
    w->setPalette(p);
}

void applyColourRoles(QWidget* w,
                      std::initializer_list<std::pair<QPalette::ColorRole, int>> roles) {
    for (const auto& [paletteRole, colourRole] : roles)
        setPaletteColour(w, paletteRole, toQColor(colorNumber(colourRole)));
}

namespace {

double luma(const QColor& c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); }

}  // namespace

QColor standingOut(const QColor& preferred, const QColor& other, const QColor& background) {
    const double bg = luma(background);
    // A tie keeps `preferred`. On white (1.0), a preferred luma of 0.8 loses to 0.3, since 0.7 is
    // the greater distance.
    return std::abs(luma(other) - bg) > std::abs(luma(preferred) - bg) ? other : preferred;
}

void keepSystemPalette(QWidget* w) {
    const QPalette system = QApplication::palette(w);
    QPalette own;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            own.setColor(group, role, system.color(group, role));
        }
    }
    w->setPalette(own);
}

void keepSystemFrame(QWidget* w) {
    setPaletteColour(w, QPalette::Window, QApplication::palette().color(QPalette::Window));
}

}  // namespace adr
