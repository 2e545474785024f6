#include "screens/list/list_grid.h"

#include <QAbstractEventDispatcher>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include "screens/list/cell_painter.h"
#include "screens/list/list_model.h"
#include "ui/twips.h"

namespace adr {

namespace {

constexpr int kSelectorWidth = 16;  // pixels

}  // namespace

RowSelector::RowSelector(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize RowSelector::sizeHint() const { return {kSelectorWidth, defaultSectionSize()}; }

void RowSelector::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The base leaves the painter clipped to nothing; keep its state apart.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    if (!view || view->currentIndex().row() != logicalIndex) return;
    const int h = std::max(4, std::min(rect.height(), rect.width()) / 2);
    const QPointF c = QRectF(rect).center();
    QPainterPath arrow;
    arrow.moveTo(c.x() - h / 4.0, c.y() - h / 2.0);
    arrow.lineTo(c.x() + h / 4.0, c.y());
    arrow.lineTo(c.x() - h / 4.0, c.y() + h / 2.0);
    arrow.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(arrow, palette().color(QPalette::ButtonText));
    painter->restore();
}

void RowSelector::paintEvent(QPaintEvent* event) {
    if (count() > 0) {
        QHeaderView::paintEvent(event);
        return;
    }
    // Without rows the base paints nothing and the viewport's button colour shows;
    // the column is painted as the area below the last row of a short list.
    QPainter painter(viewport());
    QStyleOption option;
    option.initFrom(this);
    option.rect = viewport()->rect();
    style()->drawControl(QStyle::CE_HeaderEmptyArea, &option, &painter, this);
}

ListGrid::ListGrid(QWidget* parent) : QTableView(parent) {
    setVerticalHeader(new RowSelector(this));
    setItemDelegate(new CellPainter(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    // Uniform rows: with a million rows nothing may measure them one by one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setFixedWidth(kSelectorWidth);
    verticalHeader()->setDefaultSectionSize(rowHeightForFont());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(0);
    connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int row) {
        makeCurrent(row);
        emit gridDoubleClicked();
    });
    // Input may need rows held back: they come before it is handled.
    for (QObject* part : std::initializer_list<QObject*>{this, viewport(), verticalScrollBar(),
                                                         verticalHeader()->viewport()})
        part->installEventFilter(this);
}

void ListGrid::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    rows_ = qobject_cast<PersonListModel*>(model);
    // The arrow of the row selector follows the current row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, verticalHeader()->viewport(),
            [this] { verticalHeader()->viewport()->update(); });
}

int ListGrid::rowHeight() const { return verticalHeader()->defaultSectionSize(); }

int ListGrid::rowCapacity() const {
    int h = viewport()->height();
    if (!isVisible() || testAttribute(Qt::WA_PendingResizeEvent)) {
        // Not laid out yet: what the viewport will be from the grid's own size.
        h = height() - 2 * frameWidth() -
            (horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height());
    }
    return std::max(0, h / std::max(1, rowHeight()));
}

int ListGrid::rowsOnView() const {
    const int rows = model() ? model()->rowCount() : 0;
    return std::max(0, std::min(rowCapacity(), rows - topRow()));
}

int ListGrid::topRow() const { return verticalScrollBar()->value(); }

void ListGrid::syncLayout() {
    executeDelayedItemsLayout();
    updateGeometries();
}

void ListGrid::showFromFirstRow() {
    syncLayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    if (model() && model()->rowCount() > 0) {
        selectionModel()->setCurrentIndex(
            model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selectionModel()) {
        selectionModel()->clear();
    }
    // Making the row current may scroll; the list starts at its first row whatever happened.
    verticalScrollBar()->setValue(0);
}

int ListGrid::scrollDownFromTop(int rows) {
    showAllRows();
    syncLayout();
    const int rowCount = model() ? model()->rowCount() : 0;
    // The last row may stand on the bottom line, never higher.
    const int lowest = std::max(0, rowCount - std::max(1, rowCapacity()));
    verticalScrollBar()->setValue(std::clamp(rows, 0, lowest));
    return topRow();
}

void ListGrid::setCurrentVisibleRow(int row) {
    if (!model()) return;
    const int top = topRow();
    const int target = top + row;
    if (target < 0 || target >= model()->rowCount()) return;
    selectionModel()->setCurrentIndex(
        model()->index(target, std::max(0, currentIndex().column())),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moving the current row must not scroll the grid.
    verticalScrollBar()->setValue(top);
}

void ListGrid::setColumnWidthsTwips(double name, double phone, double memo) {
    const double w[3] = {name, phone, memo};
    for (int c = 0; c < 3; ++c) {
        widthsTwips_[c] = w[c];
        setColumnWidth(c, std::max(0, toPixels(w[c])));
    }
}

double ListGrid::columnWidthTwips(int column) const { return widthsTwips_[column]; }

int ListGrid::rowHeightForFont() const { return fontMetrics().height() + 6; }

void ListGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        verticalHeader()->setDefaultSectionSize(rowHeightForFont());
        if (auto* painter = qobject_cast<CellPainter*>(itemDelegate())) painter->warmUp(font());
    }
}

void ListGrid::paintEvent(QPaintEvent* event) {
    prepareCells(event->region().boundingRect());
    QTableView::paintEvent(event);
    if (rows_ && rows_->holdsRowsBack()) showAllRowsWhenIdle();
}

void ListGrid::showAllRows() {
    if (idle_) disconnect(idle_);
    if (!rows_ || !rows_->holdsRowsBack()) return;
    // The model resets: the current row and the scroll positions stay as they were.
    const QModelIndex current = currentIndex();
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    rows_->showAllRows();
    syncLayout();
    if (current.isValid())
        selectionModel()->setCurrentIndex(
            model()->index(current.row(), current.column()),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
}

void ListGrid::showAllRowsWhenIdle() {
    if (idle_) return;
    auto* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher) return;
    // Only once the picture is out: the paint and the flush come before the wait.
    idle_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        disconnect(idle_);
        QMetaObject::invokeMethod(this, &ListGrid::showAllRows, Qt::QueuedConnection);
    });
}

bool ListGrid::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            if (rows_ && rows_->holdsRowsBack()) showAllRows();
            break;
        default: break;
    }
    return QTableView::eventFilter(watched, event);
}

void ListGrid::updateGeometries() {
    QTableView::updateGeometries();
    if (!rows_ || !rows_->holdsRowsBack()) return;
    if (rowCapacity() >= rows_->rowCount()) {
        // Taller than the rows shown: they would end short of the bottom.
        QMetaObject::invokeMethod(this, &ListGrid::showAllRows, Qt::QueuedConnection);
        return;
    }
    // The scroll bar shows the whole list already: the rows from the bottom
    // that fill the viewport are those of the page step.
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, rows_->listRows() - bar->pageStep()));
}

void ListGrid::prepareCells(const QRect& area) {
    auto* painter = qobject_cast<CellPainter*>(itemDelegate());
    if (!painter || !model() || area.isEmpty()) return;
    // Images in another format than the one painted into would be thrown away
    // and every cell drawn again, one by one (the first paint, a grab).
    QImage::Format format;
    {
        QPainter probe(viewport());
        const QPaintDevice* device =
            probe.paintEngine() ? probe.paintEngine()->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image) return;
        format = static_cast<const QImage*>(device)->format();
    }
    const int rows = model()->rowCount();
    int first = rowAt(area.top());
    int last = rowAt(area.bottom());
    if (first < 0) return;
    if (last < 0) last = rows - 1;
    // As the view lays out its cells: the grid line takes the last pixel.
    const int line = showGrid() ? 1 : 0;
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QPalette& p = palette();
    std::vector<CellPainter::Cell> cells;
    for (int r = first; r <= last; ++r) {
        const bool selected = selectionModel() && selectionModel()->isRowSelected(r, {});
        const QColor back = p.color(group, selected ? QPalette::Highlight : QPalette::Base);
        const QColor fore = p.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        for (int c = 0; c < model()->columnCount(); ++c) {
            if (isColumnHidden(c) || columnViewportPosition(c) > area.right() ||
                columnViewportPosition(c) + columnWidth(c) < area.left())
                continue;
            cells.push_back({model()->index(r, c).data(Qt::DisplayRole).toString(),
                             QSize(columnWidth(c) - line, QTableView::rowHeight(r) - line), back,
                             fore});
        }
    }
    painter->prepare(cells, font(), format);
}

void ListGrid::makeCurrent(int row) {
    if (!model() || row < 0 || row >= model()->rowCount() || currentIndex().row() == row) return;
    selectionModel()->setCurrentIndex(
        model()->index(row, std::max(0, currentIndex().column())),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The first click of the pair has made the row under the pointer current.
    makeCurrent(rowAt(event->position().toPoint().y()));
    emit gridDoubleClicked();
}

}  // namespace adr
