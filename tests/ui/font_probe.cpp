// Lays out sample texts in the screens' fonts and prints, one line each:
// font, sample, the faces that draw it, whether a glyph is missing (a box), the
// number of glyphs, and how many of its pixels are coloured. Run in a process of its own, since the
// fonts the system offers (FONTCONFIG_FILE) are read once per process.
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <cstdio>
#include <cstdlib>

#include "ui/fonts.h"

namespace {

int colouredPixels(const QString& text, const QFont& font) {
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::max({c.red(), c.green(), c.blue()}) -
                     std::min({c.red(), c.green(), c.blue()}) >
                 80;
        }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::pair<const char*, QFont> fonts[] = {
        {"gothic", adr::gothicFont(9.75)},
        {"pgothic", adr::proportionalGothicFont(9)},
        {"mincho", adr::minchoFont(9.75)},
        {"default", adr::defaultScreenFont()},
    };
    for (const auto& [kind, font] : fonts) {
        for (int i = 1; i < argc; ++i) {
            const QString sample = QString::fromUtf8(argv[i]);
            QTextLayout layout(sample, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            QStringList faces;
            bool box = false;
            qsizetype glyphs = 0;
            for (const QGlyphRun& run : layout.glyphRuns()) {
                faces << run.rawFont().familyName();
                box = box || run.glyphIndexes().contains(0);
                glyphs += run.glyphIndexes().size();
            }
            std::printf("%s\t%s\t%s\t%d\t%d\t%d\n", kind, argv[i],
                        faces.join(u',').toUtf8().constData(), box ? 1 : 0, int(glyphs),
                        colouredPixels(sample, font));
        }
    }
    return 0;
}
