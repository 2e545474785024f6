#pragma once

#include <QCache>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <vector>

class QThreadPool;

namespace adr {

// Paints the grid's cells as one clipped line each, as the data grid did. A
// cell's text is cut to what fits and laid out once.
//
// Most of a page's time goes into blending glyphs, so a cell on a plain
// background is drawn once into an image of its own (the same pixels as
// drawing it in place: same font, same position, same background) and then
// only copied. The images of a page that is about to be painted are made
// together, on every processor the program may use.
class CellPainter : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit CellPainter(QObject* parent = nullptr);
    ~CellPainter() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The part of `text` that shows in `width` pixels (one character more, clipped).
    QString visiblePart(const QString& text, const QFontMetrics& metrics, int width) const;

    // Has the helpers make their own copies of `font` now, with the faces of
    // the scripts the rows hold, so that the first page finds them ready.
    void warmUp(const QFont& font) const;

    // A cell about to be painted: its text, size and colours.
    struct Cell {
        QString text;
        QSize size;
        QColor background, foreground;
    };
    // Makes the images of the cells not yet drawn, several at a time, in the
    // format of the image the grid paints into.
    void prepare(const std::vector<Cell>& cells, const QFont& font, QImage::Format format) const;

    // Whether cells are drawn through images (tests compare both ways).
    void setImagesEnabled(bool on) { imagesEnabled_ = on; }
    // Cells with text drawn straight onto the grid, not from an image.
    long directPaints() const { return directPaints_; }
    // Cells drawn into images.
    long imagesMade() const { return imagesMade_; }

  private:
    struct Key {
        QString text;
        int width;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.text, k.width); }

    struct ImageKey {
        QString text;
        QSize size;
        QRgb background, foreground;
        bool operator==(const ImageKey&) const = default;
    };
    friend size_t qHash(const ImageKey& k, size_t seed) {
        return qHashMulti(seed, k.text, k.size.width(), k.size.height(), k.background,
                          k.foreground);
    }

    using Advances = QHash<char32_t, int>;
    static QString visiblePart(const QString& text, const QFontMetrics& metrics, int width,
                               Advances& advances);
    void useFont(const QFont& font) const;
    void useFormat(QImage::Format format) const;

    mutable QCache<Key, QStaticText> laidOut_{2048};
    mutable QCache<ImageKey, QImage> images_;
    mutable Advances advances_;
    mutable QFont font_;
    mutable QImage::Format format_ = QImage::Format_ARGB32_Premultiplied;
    QThreadPool* pool_;
    bool imagesEnabled_ = true;
    mutable long directPaints_ = 0;
    mutable long imagesMade_ = 0;
};

}  // namespace adr
