#include "ui/palette.h"

#include <QApplication>
#include <QWidget>

#include "store/colors.h"

namespace adr {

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
