/*
 * Keeps each widget's position and size in twips as dynamic properties and derives its pixel
 * geometry from them. A setter stores its value and then recomputes the whole rectangle from all
 * four, so rounding to pixels never builds up in the stored numbers.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace adr {

namespace {

constexpr const char* kLeft = "adrTwipsLeft";
constexpr const char* kTop = "adrTwipsTop";
constexpr const char* kWidth = "adrTwipsWidth";
constexpr const char* kHeight = "adrTwipsHeight";

double stored(const QWidget* w, const char* key, int pixels) {
    // A widget never given this value answers with its current pixels converted, so setting one
    // edge of a fresh widget leaves the others where they are.
    const QVariant v = w->property(key);
    return v.isValid() ? v.toDouble() : toTwips(pixels);
}

void apply(QWidget* w) {
    const double l = twipsLeft(w), t = twipsTop(w);
    // Edges are rounded, not sizes, so neighbours meet without gaps.
    const int x = toPixels(l), y = toPixels(t);
    // At 96 dpi, left 10 and width 10 give x = 1 and right = 1 (20 / 15 rounded), so width 0. A
    // neighbour at 20 also starts at pixel 1; rounding the width by itself would give 1 and
    // overlap it.
    const int right = toPixels(l + twipsWidth(w)), bottom = toPixels(t + twipsHeight(w));
    w->setGeometry(x, y, std::max(0, right - x), std::max(0, bottom - y));
}

}  // namespace

double pixelsPerTwip() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no screen, 96 dpi is assumed, which makes a pixel 15 twips.
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return dpi / 1440.0;
}

int toPixels(double twips) { return static_cast<int>(std::lround(twips * pixelsPerTwip())); }

double toTwips(int pixels) { return pixels / pixelsPerTwip(); }

void setTwipsGeometry(QWidget* w, double left, double top, double width, double height) {
    w->setProperty(kLeft, left);
    w->setProperty(kTop, top);
    w->setProperty(kWidth, width);
    w->setProperty(kHeight, height);
    apply(w);
}

void setTwipsLeft(QWidget* w, double left) {
    w->setProperty(kLeft, left);
    apply(w);
}
void setTwipsTop(QWidget* w, double top) {
    w->setProperty(kTop, top);
    apply(w);
}
void setTwipsWidth(QWidget* w, double width) {
    w->setProperty(kWidth, width);
    apply(w);
}
void setTwipsHeight(QWidget* w, double height) {
    w->setProperty(kHeight, height);
    apply(w);
}

double twipsLeft(const QWidget* w) { return stored(w, kLeft, w->x()); }
double twipsTop(const QWidget* w) { return stored(w, kTop, w->y()); }
double twipsWidth(const QWidget* w) { return stored(w, kWidth, w->width()); }
double twipsHeight(const QWidget* w) { return stored(w, kHeight, w->height()); }

}  // namespace adr
