#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>
#include <initializer_list>
#include <utility>

class QWidget;

namespace adr {

// A colour number (0x00BBGGRR) as a colour, and back.
QColor toQColor(std::uint32_t colorNumber);
std::uint32_t fromQColor(const QColor& color);

// Sets one colour of a widget's palette.
void setPaletteColour(QWidget* w, QPalette::ColorRole role, const QColor& colour);
// Palette colours of a widget, each from its colour role of COLOR_TABLE: the one way the
// screens take their scheme.
void applyColourRoles(QWidget* w, std::initializer_list<std::pair<QPalette::ColorRole, int>> roles);

// Frames and buttons are drawn from the window colour: they keep the system one,
// whatever the panel behind them has, so a box stays visible on a black panel.
void keepSystemFrame(QWidget* w);
// `preferred`, unless `other` stands out more from `background` (by luminance).
QColor standingOut(const QColor& preferred, const QColor& other, const QColor& background);

// Every colour of the system palette set on the widget itself, so nothing of the
// screen's scheme comes down to it.
void keepSystemPalette(QWidget* w);

}  // namespace adr
