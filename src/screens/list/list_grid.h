#pragma once

#include <QHeaderView>
#include <QTableView>

namespace adr {

class PersonListModel;

// The list's grid: uniform rows that scroll one row per step (the vertical
// scroll bar's value is the top row), whole-row selection, no editing, and a
// narrow row selector without numbers at the left end.
class ListGrid : public QTableView {
    Q_OBJECT
  public:
    explicit ListGrid(QWidget* parent = nullptr);

    int rowHeight() const;
    // Rows that fit wholly on the grid, whatever the list holds.
    int rowCapacity() const;
    // Rows of the list on view from the top row: never more than the list holds.
    int rowsOnView() const;
    int topRow() const;

    // The list from its first row: top row 0 and the first row current.
    void showFromFirstRow();
    // Scrolls down from the top by `rows` rows (no further than the list's last
    // row on the bottom line) and returns the top row reached.
    int scrollDownFromTop(int rows);
    // Makes the row at `row` among the visible rows the current row.
    void setCurrentVisibleRow(int row);
    // Applies a change of the model's size at once, not at the next paint.
    void syncLayout();

    void setColumnWidthsTwips(double name, double phone, double memo);
    double columnWidthTwips(int column) const;

    void setModel(QAbstractItemModel* model) override;

    // Takes the rows the model holds back, at once. Otherwise they come once the
    // grid has been painted and the program waits for input, or with the first
    // input the grid gets.
    void showAllRows();

  signals:
    // A double-click anywhere on the grid, rows or row selectors, also where no row is.
    void gridDoubleClicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateGeometries() override;

  private:
    // The rows held back come when the program next waits for input.
    void showAllRowsWhenIdle();
    int rowHeightForFont() const;
    void makeCurrent(int row);
    // Has the cells in `area` of the viewport drawn ahead, all at once.
    void prepareCells(const QRect& area);

    double widthsTwips_[3] = {0, 0, 0};
    PersonListModel* rows_ = nullptr;
    QMetaObject::Connection idle_;
};

// The row selector: an arrow marks the current row.
class RowSelector : public QHeaderView {
    Q_OBJECT
  public:
    explicit RowSelector(QWidget* parent = nullptr);

    // Its fixed width: the base measures a hundred sections at each end for it.
    QSize sizeHint() const override;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace adr
