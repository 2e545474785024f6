#pragma once

#include <QCache>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace adr {

// Paints the grid's cells as one clipped line each, as the data grid did. A
// cell's text is cut to what fits and laid out once; the layout is kept for the
// next paint, so typing in the name-search box repaints without shaping text.
class CellPainter : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The part of `text` that shows in `width` pixels (one character more, clipped).
    QString visiblePart(const QString& text, const QFontMetrics& metrics, int width) const;

  private:
    struct Key {
        QString text;
        int width;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.text, k.width); }

    int advance(char32_t c, const QFontMetrics& metrics) const;

    mutable QCache<Key, QStaticText> laidOut_{2048};
    mutable QHash<char32_t, int> advances_;
    mutable QFont font_;
};

}  // namespace adr
