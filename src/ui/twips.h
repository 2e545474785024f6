#pragma once

class QWidget;

namespace adr {

// Positions and sizes stay in twips (1440 per inch). A widget keeps the twips
// it was given, fractions included, and shows them as the nearest pixels.
double pixelsPerTwip();  // 1/15 at 96 dpi
int toPixels(double twips);
double toTwips(int pixels);

void setTwipsGeometry(QWidget* w, double left, double top, double width, double height);
void setTwipsLeft(QWidget* w, double left);
void setTwipsTop(QWidget* w, double top);
void setTwipsWidth(QWidget* w, double width);
void setTwipsHeight(QWidget* w, double height);

double twipsLeft(const QWidget* w);
double twipsTop(const QWidget* w);
double twipsWidth(const QWidget* w);
double twipsHeight(const QWidget* w);

}  // namespace adr
