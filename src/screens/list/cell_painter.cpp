#include "screens/list/cell_painter.h"

#include <QPainter>

namespace adr {

namespace {

constexpr int kMargin = 3;  // pixels left and right of the text

}  // namespace

int CellPainter::advance(char32_t c, const QFontMetrics& metrics) const {
    const auto it = advances_.constFind(c);
    if (it != advances_.constEnd()) return *it;
    const int a = metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
    advances_.insert(c, a);
    return a;
}

QString CellPainter::visiblePart(const QString& text, const QFontMetrics& metrics,
                                 int width) const {
    // Character by character, without shaping: a bound that is good enough to
    // cut long memos before they are laid out; the cell clips the rest.
    int used = 0;
    qsizetype n = 0;
    while (n < text.size() && used <= width) {
        char32_t c = text[n].unicode();
        qsizetype len = 1;
        if (text[n].isHighSurrogate() && n + 1 < text.size() && text[n + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[n], text[n + 1]);
            len = 2;
        }
        used += advance(c, metrics);
        n += len;
    }
    // A few characters more: combining marks and kerning may draw narrower.
    return n + 2 >= text.size() ? text : text.left(n + 2);
}

void CellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;

    if (font_ != option.font) {
        font_ = option.font;
        laidOut_.clear();
        advances_.clear();
    }
    const QRect area = option.rect.adjusted(kMargin, 0, -kMargin, 0);
    const Key key{text, area.width()};
    QStaticText* line = laidOut_.object(key);
    if (!line) {
        line = new QStaticText(visiblePart(text, option.fontMetrics, area.width()));
        line->setTextFormat(Qt::PlainText);
        line->setTextWidth(-1);
        line->prepare(QTransform(), option.font);
        laidOut_.insert(key, line);
    }
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const qreal top = area.top() + (area.height() - line->size().height()) / 2;
    painter->drawStaticText(QPointF(area.left(), top), *line);
    painter->restore();
}

}  // namespace adr
