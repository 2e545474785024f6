#include "ui/palette.h"

#include <QApplication>
#include <QWidget>

#include "store/colors.h"

namespace adr {

QColor toQColor(std::uint32_t n) {
    return QColor(static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                  static_cast<int>((n >> 16) & 0xFF));
}

std::uint32_t fromQColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

void setPaletteColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

void applyColourRoles(QWidget* w,
                      std::initializer_list<std::pair<QPalette::ColorRole, int>> roles) {
    for (const auto& [paletteRole, colourRole] : roles)
        setPaletteColour(w, paletteRole, toQColor(colorNumber(colourRole)));
}

void keepSystemFrame(QWidget* w) {
    setPaletteColour(w, QPalette::Window, QApplication::palette().color(QPalette::Window));
}

}  // namespace adr
