#include "app/load_colors.h"
#include "list_fixture.h"
#include "screens/list/cell_painter.h"

namespace adr::test {
namespace {

class ListCellImages : public ListScreenTest {
  protected:
    CellPainter* cells() const { return qobject_cast<CellPainter*>(grid()->itemDelegate()); }

    // Rows whose texts try what drawing a line can get wrong: kanji, full and
    // half-width kana, Latin with kerning pairs, marks that combine, a
    // character outside the basic plane, emoji from a face of their own, and
    // memos longer than the cell.
    void fillVaried(int rows) {
        clearPersons();
        const QStringList texts = {
            QStringLiteral("佐藤太郎"),
            QStringLiteral("ｻﾄｳ ﾀﾛｳ ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"),
            QStringLiteral("AVA WAVE Type fi ffl"),
            QStringLiteral("カ\u3099キ\u3099 e\u0301"),
            QStringLiteral("𠮷野家"),
            QStringLiteral("寿司🍣 😀👍❤️ 👨‍👩‍👧"),
            QStringLiteral("東京都港区芝公園4丁目2番8号　大学時代の友人。年賀状のやり取りあり。"
                           "取引先の営業担当、ﾒｰﾙで連絡すること。趣味はテニスとゴルフ"),
        };
        for (int i = 0; i < rows; ++i) {
            const QString t = texts[i % texts.size()];
            addPerson(QStringLiteral("%1%2").arg(t).arg(i, 3, 10, QLatin1Char('0')),
                      i % 3 ? QStringLiteral("03-%1-5678").arg(1000 + i) : QString(),
                      texts[(i + 5) % texts.size()] + texts[(i + 2) % texts.size()]);
        }
    }
};

// The cells drawn from their images must be the very pixels of the cells drawn
// in place, on a coloured background, the current row highlighted, at a width
// that cuts the memos.
TEST_F(ListCellImages, ACellDrawnFromItsImageLooksAsOneDrawnInPlace) {
    sql(QStringLiteral("UPDATE 設定 SET ﾘｽﾄ背景='12639424', ﾘｽﾄ文字='8388736'"));
    UNLOAD_ADR_LIST();
    LOAD_COLORS();
    SHOW_ADR_LIST();
    fillVaried(40);
    for (int width : {656, 1100}) {
        ADR_MAIN_FORM()->resize(width, 490);
        QApplication::processEvents();
        screen()->ADR_DISP();
        grid()->setCurrentVisibleRow(3);
        QApplication::processEvents();
        ASSERT_GE(grid()->rowsOnView(), 10);

        cells()->setImagesEnabled(true);
        const long before = cells()->directPaints();
        const QImage fromImages = grid()->viewport()->grab().toImage();
        EXPECT_EQ(cells()->directPaints(), before) << "some cells were not drawn from images";
        cells()->setImagesEnabled(false);
        const QImage inPlace = grid()->viewport()->grab().toImage();
        EXPECT_GT(cells()->directPaints(), before);
        cells()->setImagesEnabled(true);

        ASSERT_EQ(fromImages.size(), inPlace.size());
        const QImage a = fromImages.convertToFormat(QImage::Format_ARGB32);
        const QImage b = inPlace.convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(differing, 0) << "at a window width of " << width;
    }
}

// The images are drawn on helper threads, each with a font of its own: emoji
// there come from the colour face as on the grid's own thread.
TEST_F(ListCellImages, EmojiCellsAreDrawnInColour) {
    clearPersons();
    for (int i = 0; i < 40; ++i)
        // A face that DejaVu also has, in black and white.
        addPerson(QStringLiteral("😀%1").arg(i, 2, 10, QLatin1Char('0')), QString(),
                  QStringLiteral("😀"));
    screen()->ADR_DISP();
    // The current row's highlight is the only other colour: grey here.
    QPalette p = grid()->palette();
    p.setColor(QPalette::Highlight, QColor(128, 128, 128));
    grid()->setPalette(p);
    QApplication::processEvents();
    const auto coloured = [](const QImage& image) {
        const QImage a = image.convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor c = a.pixelColor(x, y);
                n += std::max({c.red(), c.green(), c.blue()}) -
                         std::min({c.red(), c.green(), c.blue()}) >
                     80;
            }
        return n;
    };
    cells()->setImagesEnabled(true);
    const QImage fromImages = grid()->viewport()->grab().toImage();
    cells()->setImagesEnabled(false);
    const QImage inPlace = grid()->viewport()->grab().toImage();
    cells()->setImagesEnabled(true);
    // Two emoji a row, some ten rows on view.
    EXPECT_GT(coloured(fromImages), 2 * 10 * 20);
    EXPECT_EQ(fromImages.convertToFormat(QImage::Format_ARGB32),
              inPlace.convertToFormat(QImage::Format_ARGB32));
}

// A new grid's first paint draws each cell on view into an image once: the
// images are made in the format of what the grid paints into, not thrown away
// for another and drawn again.
TEST_F(ListCellImages, TheFirstPaintDrawsEachCellOnce) {
    clearPersons();
    for (int i = 0; i < 40; ++i)
        addPerson(numbered(i), QStringLiteral("03-%1-5678").arg(1000 + i),
                  QStringLiteral("メモ%1").arg(i));
    UNLOAD_ADR_LIST();
    SHOW_ADR_LIST();
    ASSERT_NE(screen(), nullptr);
    QApplication::processEvents();
    ASSERT_EQ(cells()->directPaints(), 0);
    // Every cell of these rows has a text of its own.
    const int first = grid()->rowAt(0);
    int last = grid()->rowAt(grid()->viewport()->height() - 1);
    if (last < 0) last = grid()->model()->rowCount() - 1;
    ASSERT_GE(first, 0);
    ASSERT_GE(last - first, 10);
    const long onView = (last - first + 1) * grid()->model()->columnCount();
    EXPECT_EQ(cells()->imagesMade(), onView);
    // Painted again, nothing new is drawn.
    grid()->viewport()->repaint();
    EXPECT_EQ(cells()->imagesMade(), onView);
}

// A change of the colours or of the font is not answered from images of the old ones.
TEST_F(ListCellImages, NewColoursAndFontsAreNotServedFromOldImages) {
    fillVaried(12);
    screen()->ADR_DISP();
    QApplication::processEvents();
    const QImage before = grid()->viewport()->grab().toImage();
    QPalette p = grid()->palette();
    p.setColor(QPalette::Text, QColor(200, 0, 0));
    grid()->setPalette(p);
    const QImage recoloured = grid()->viewport()->grab().toImage();
    EXPECT_FALSE(before == recoloured);
    cells()->setImagesEnabled(false);
    EXPECT_TRUE(recoloured == grid()->viewport()->grab().toImage());
    cells()->setImagesEnabled(true);
    QFont f = grid()->font();
    f.setPointSizeF(f.pointSizeF() + 3);
    grid()->setFont(f);
    const QImage larger = grid()->viewport()->grab().toImage();
    cells()->setImagesEnabled(false);
    EXPECT_TRUE(larger == grid()->viewport()->grab().toImage());
}

}  // namespace
}  // namespace adr::test
