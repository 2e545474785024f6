#include "screens/list/cell_painter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/processors.h"

namespace adr {

namespace {

constexpr int kMargin = 3;  // pixels left and right of the text

// Images of about three full-screen pages.
constexpr qsizetype kImageBytes = 24 * 1024 * 1024;

constexpr int kMaxHelpers = 3;

QStaticText laidOutLine(const QString& shown, const QFont& font) {
    QStaticText line(shown);
    line.setTextFormat(Qt::PlainText);
    line.setTextWidth(-1);
    line.prepare(QTransform(), font);
    return line;
}

// Where a cell's line stands: left of the margin, centred in the height.
QPointF linePosition(const QRect& cell, const QStaticText& line) {
    return {qreal(cell.left() + kMargin), cell.top() + (cell.height() - line.size().height()) / 2};
}

// A font of this thread's own: fonts share their resolved engines, which
// belong to the thread that resolved them.
QFont fontForThisThread(const QFont& font) {
    QFont own(font.families(), -1, -1, false);
    own.fromString(font.toString());
    own.setFamilies(font.families());
    own.setHintingPreference(font.hintingPreference());
    own.setStyleStrategy(font.styleStrategy());
    return own;
}

// This helper thread's copy of `font`, with the advances measured in it.
struct HelperFont {
    QString name;
    QFont font;
    QHash<char32_t, int> advances;
};

HelperFont& helperFont(const QFont& font, const QString& name) {
    thread_local HelperFont own;
    if (own.name != name) {
        own.font = fontForThisThread(font);
        own.name = name;
        own.advances.clear();
    }
    return own;
}

// A run of each script the rows hold: Latin and digits, hiragana, katakana in
// both widths, kanji. The toolkit loads a face for each.
const QString kScripts = QStringLiteral("Aa0-あアｱ漢");

bool plainOpaque(const QBrush& brush) {
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
}

}  // namespace

CellPainter::CellPainter(QObject* parent)
    : QStyledItemDelegate(parent), images_(kImageBytes), pool_(new QThreadPool(this)) {
    // The helpers stay: each keeps the glyphs it has drawn, and the fonts it
    // holds of its own cost some megabytes, so there are few of them.
    pool_->setExpiryTimeout(-1);
    pool_->setMaxThreadCount(std::clamp(usableProcessors() - 1, 1, kMaxHelpers));
}

CellPainter::~CellPainter() { pool_->waitForDone(); }

QString CellPainter::visiblePart(const QString& text, const QFontMetrics& metrics,
                                 int width) const {
    return visiblePart(text, metrics, width, advances_);
}

QString CellPainter::visiblePart(const QString& text, const QFontMetrics& metrics, int width,
                                 Advances& advances) {
    const auto advance = [&](char32_t c) {
        const auto it = advances.constFind(c);
        if (it != advances.constEnd()) return *it;
        const int a = metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
        advances.insert(c, a);
        return a;
    };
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
        used += advance(c);
        n += len;
    }
    // A few characters more: combining marks and kerning may draw narrower.
    return n + 2 >= text.size() ? text : text.left(n + 2);
}

void CellPainter::useFont(const QFont& font) const {
    if (font_ == font) return;
    font_ = font;
    laidOut_.clear();
    images_.clear();
    advances_.clear();
}

void CellPainter::useFormat(QImage::Format format) const {
    if (format == format_) return;
    format_ = format;
    images_.clear();
}

void CellPainter::prepare(const std::vector<Cell>& cells, const QFont& font,
                          QImage::Format format) const {
    if (!imagesEnabled_) return;
    useFont(font);
    useFormat(format);
    struct Job {
        ImageKey key;
        QImage image;
    };
    std::vector<Job> jobs;
    for (const Cell& c : cells) {
        if (c.text.isEmpty() || c.size.isEmpty() || c.background.alpha() != 255) continue;
        ImageKey key{c.text, c.size, c.background.rgba(), c.foreground.rgba()};
        if (images_.contains(key)) continue;
        const bool repeated =
            std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.key == key; });
        if (repeated) continue;
        jobs.push_back({std::move(key), {}});
    }
    if (jobs.empty()) return;

    // The batch outlives this call when a helper starts after the work is done.
    struct Batch {
        std::vector<Job> jobs;
        std::vector<char> done;  // under `m`
        std::mutex m;
        std::atomic<size_t> next{0};
        QImage::Format format;
        QSize largest;
    };
    auto batch = std::make_shared<Batch>();
    batch->format = format_;
    for (const Job& j : jobs) batch->largest = batch->largest.expandedTo(j.key.size);
    batch->jobs = std::move(jobs);
    batch->done.assign(batch->jobs.size(), 0);
    // Cells are taken in turn. This thread then draws again whatever a helper
    // has taken and not finished: a helper held up by another program costs
    // no waiting, only the work it did not do. The first image made is kept.
    // Each thread cuts the texts in its own font: the same advances.
    const auto work = [](Batch& b, const QFont& own, Advances& advances, bool finishAll) {
        const QFontMetrics metrics(own);
        QImage sheet;
        QPainter p;
        const auto isDone = [&](size_t i) {
            std::lock_guard<std::mutex> lock(b.m);
            return b.done[i] != 0;
        };
        const auto draw = [&](size_t i) {
            const Job& j = b.jobs[i];
            if (sheet.isNull()) {
                sheet = QImage(b.largest, b.format);
                p.begin(&sheet);
                p.setFont(own);
            }
            const QRect cell(QPoint(0, 0), j.key.size);
            p.setClipRect(cell);
            p.fillRect(cell, QColor::fromRgba(j.key.background));
            p.setPen(QColor::fromRgba(j.key.foreground));
            const QString shown =
                visiblePart(j.key.text, metrics, j.key.size.width() - 2 * kMargin, advances);
            const QStaticText line = laidOutLine(shown, own);
            p.drawStaticText(linePosition(cell, line), line);
            QImage image = sheet.copy(cell);
            std::lock_guard<std::mutex> lock(b.m);
            if (b.done[i]) return;
            b.jobs[i].image = std::move(image);
            b.done[i] = 1;
        };
        for (size_t i; (i = b.next.fetch_add(1)) < b.jobs.size();)
            if (!isDone(i)) draw(i);
        if (finishAll)
            for (size_t i = 0; i < b.jobs.size(); ++i)
                if (!isDone(i)) draw(i);
    };
    // A few cells are not worth waking a helper for.
    const int helpers = usableProcessors() > 1 ? std::min(pool_->maxThreadCount(),
                                                          static_cast<int>(batch->jobs.size() / 8))
                                               : 0;
    const QString fontName = font.toString();
    for (int h = 0; h < helpers; ++h) {
        pool_->start([batch, work, font, fontName] {
            HelperFont& own = helperFont(font, fontName);
            work(*batch, own.font, own.advances, false);
        });
    }
    work(*batch, font, advances_, true);
    // Every cell is drawn now; a helper still busy finds its cell done and drops it.
    std::lock_guard<std::mutex> lock(batch->m);
    for (Job& j : batch->jobs) {
        const qsizetype bytes = j.image.sizeInBytes();
        images_.insert(j.key, new QImage(std::move(j.image)), bytes);
        ++imagesMade_;
    }
}

void CellPainter::warmUp(const QFont& font) const {
    if (usableProcessors() < 2) return;
    const QString fontName = font.toString();
    for (int h = 0; h < pool_->maxThreadCount(); ++h)
        pool_->start([font, fontName] {
            const HelperFont& own = helperFont(font, fontName);
            laidOutLine(kScripts, own.font);
        });
}

void CellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QBrush& back =
        option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base);
    const QColor fore =
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QString text = index.data(Qt::DisplayRole).toString();
    useFont(option.font);

    // From an image, where the cell's background is one plain colour and the
    // device takes it as it is.
    const QPaintDevice* device =
        painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    const auto* target = device && device->devType() == QInternal::Image
                             ? static_cast<const QImage*>(device)
                             : nullptr;
    if (imagesEnabled_ && !text.isEmpty() && target && target->devicePixelRatio() == 1.0 &&
        plainOpaque(back) && painter->transform().isAffine() &&
        painter->transform().type() <= QTransform::TxTranslate) {
        useFormat(target->format());
        const ImageKey key{text, option.rect.size(), back.color().rgba(), fore.rgba()};
        if (!images_.contains(key))
            prepare({{text, option.rect.size(), back.color(), fore}}, option.font, format_);
        if (const QImage* image = images_.object(key)) {
            // The image is opaque: copying it is the same as blending it, and faster.
            const QPainter::CompositionMode mode = painter->compositionMode();
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            painter->drawImage(option.rect.topLeft(), *image);
            painter->setCompositionMode(mode);
            return;
        }
    }

    if (selected) painter->fillRect(option.rect, back);
    if (text.isEmpty()) return;
    ++directPaints_;
    const QRect area = option.rect.adjusted(kMargin, 0, -kMargin, 0);
    const Key key{text, area.width()};
    QStaticText* line = laidOut_.object(key);
    if (!line) {
        line = new QStaticText(
            laidOutLine(visiblePart(text, option.fontMetrics, area.width()), option.font));
        laidOut_.insert(key, line);
    }
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(fore);
    painter->drawStaticText(linePosition(option.rect, *line), *line);
    painter->restore();
}

}  // namespace adr
