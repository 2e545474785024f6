/*
 * Tests a layout in two steps: LW_COMMON_GET stores the design left edge and width of each
 * measured control under its list position, and LW_COMMON_PUT sets them again as stored value /
 * BASE_WIDTH * current width. Because the second step starts from the record and not from the
 * present geometry, it can be repeated without drift, but it needs the first step to have run.
 * Grids, data controls and timers are passed over, yet still take up a position. Measurements are
 * in twips, fifteen to the pixel.
 */
#include "ui/layout.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <stdexcept>

#include "base/util_globals.h"
#include "fixtures.h"
#include "ui/child_screen.h"
#include "ui/twips.h"

namespace adr::test {
namespace {

// Equality is exact, which suits the controls the layout must not move at all; scaled values are
// compared field by field.
struct Geometry {
    double left, top, width, height;
    bool operator==(const Geometry&) const = default;
};

// These readings keep fractions that pixels would lose: 3468.75 twips are 231.25 pixels.
Geometry twipsOf(const QWidget* w) {
    return {twipsLeft(w), twipsTop(w), twipsWidth(w), twipsHeight(w)};
}

// A child screen with one control of every kind the layout tells apart.
class SampleScreen : public ChildScreen {
  public:
    SampleScreen() : ChildScreen(QStringLiteral("SAMPLE")) {
        // The order of these calls fixes the record positions: panel 0, inner 1, button 2, sample
        // 3, hidden 4 and option 5 are measured, while grid 6, data 7 and timer 8 are not. The
        // loops over six entries and measured() rely on it, so a new measured control belongs
        // before the grid.
        panel = add<QFrame>(this, "Picture1", ControlKind::PictureBox, 0, 0, 9615, 700);
        // A child of the panel, so its left edge of 1200 counts from the panel and not from the
        // screen.
        inner = add<QLineEdit>(panel, "Text1", ControlKind::TextBox, 1200, 120, 2400, 330);
        button =
            add<QPushButton>(this, "Command1", ControlKind::CommandButton, 8400, 800, 1215, 375);
        sample = add<QLabel>(this, "Label2", ControlKind::Label, 2775, 1300, 615, 255, 0);
        // Shares its name with the control above and differs only by index, so a name alone does
        // not identify a control; the record goes by position.
        hidden = add<QLabel>(this, "Label2", ControlKind::Label, 4000, 1600, 615, 255, 9);
        hidden->hide();
        option = add<QWidget>(this, "Option1", ControlKind::OptionButton, 360, 2000, 1800, 300, 0);
        grid = add<QTableView>(this, "DataGrid1", ControlKind::DataGrid, 120, 2500, 9000, 3000);
        data = add<QWidget>(this, "Adodc1", ControlKind::DataControl, 300, 6000, 2000, 330);
        timer = new QTimer(this);
        // Registered directly because add() builds widgets with a geometry, and a timer has none.
        controls_.add(timer, QStringLiteral("Timer2"), ControlKind::Timer);
        font = button->font();
    }
    template <typename W>
    W* add(QWidget* parent, const char* name, ControlKind kind, double l, double t, double w,
           double h, int index = -1) {
        auto* widget = new W(parent);
        setTwipsGeometry(widget, l, t, w, h);
        controls_.add(widget, QString::fromUtf8(name), kind, index);
        return widget;
    }
    // The screen's width in twips, as the frame gives it.
    void setInnerWidth(double twips) { resize(toPixels(twips), 400); }
    // The record has to be filled before setLoaded(), since from then on a resize reaches
    // onResize(), which lays out from that record.
    void load() {
        LW_COMMON_GET();
        setLoaded();
    }
    void onResize() override {
        ++resizes;
        LW_COMMON_PUT();
    }

    QFrame* panel;
    QLineEdit* inner;
    QPushButton* button;
    QLabel* sample;
    QLabel* hidden;
    QWidget* option;
    QTableView* grid;
    QWidget* data;
    QTimer* timer;
    QFont font;
    int resizes = 0;
};

class Layout : public ::testing::Test {
  protected:
    // The global width that recorded values are divided by, set for each test because the expected
    // numbers assume 9600.
    void SetUp() override { BASE_WIDTH = 9600; }
    std::vector<QWidget*> measured() const {
        return {s.panel, s.inner, s.button, s.sample, s.hidden, s.option};
    }
    SampleScreen s;
};

TEST_F(Layout, RecordsTheDesignGeometryByPosition) {
    s.load();
    const LayoutRecord& r = s.layoutRecord();
    // The entries are optional, so the panel's recorded left edge of 0 differs from a position
    // never recorded.
    const std::optional<float> left[] = {0.0f, 1200.0f, 8400.0f, 2775.0f, 4000.0f, 360.0f};
    const std::optional<float> width[] = {9615.0f, 2400.0f, 1215.0f, 615.0f, 615.0f, 1800.0f};
    for (size_t p = 0; p < 6; ++p) {
        EXPECT_EQ(r.LW_LEFT[p], left[p]) << p;
        EXPECT_EQ(r.LW_WIDTH[p], width[p]) << p;
    }
    // The grid, the data control and the timer are passed over: their entries stay empty.
    for (size_t p = 6; p < LayoutRecord::SIZE; ++p) {
        EXPECT_FALSE(r.LW_LEFT[p].has_value()) << p;
        EXPECT_FALSE(r.LW_WIDTH[p].has_value()) << p;
    }
}

TEST_F(Layout, ScalesLeftEdgesAndWidthsInSinglePrecision) {
    s.load();
    s.setInnerWidth(12000);
    ASSERT_EQ(s.innerWidthTwips(), 12000);
    // Qt holds back resize events while a widget is not shown, so the test runs the layout itself.
    s.LW_COMMON_PUT();
    // The quotient first, then the product, both single: 1215 / 9600 * 12000 is 1518.7501 there.
    const float w = 12000.0f;
    // 8400 / 9600 is 0.875, which binary holds exactly, so 10500 comes out exact. 1215 / 9600 is
    // 0.1265625, which it cannot hold, and that rounding error survives into the product.
    EXPECT_EQ(twipsLeft(s.button), 10500.0);
    EXPECT_EQ(twipsWidth(s.button), static_cast<double>((1215.0f / 9600) * w));
    EXPECT_NEAR(twipsWidth(s.button), 1518.75, 0.001);
    EXPECT_NE(twipsWidth(s.button), 1518.75) << "computed in double, not single";
    EXPECT_EQ(twipsLeft(s.sample), 3468.75);
    EXPECT_EQ(twipsWidth(s.sample), 768.75);
    // Tops, heights and fonts are never touched.
    EXPECT_EQ(twipsTop(s.button), 800);
    EXPECT_EQ(twipsHeight(s.button), 375);
    EXPECT_EQ(s.button->font(), s.font);
}

// Close to half a pixel the two precisions land on different pixels: a left edge of 780
// twips on a 6000-twip screen is 487.49997 twips in single precision (pixel 32) and
// 487.5 in double (pixel 33).
TEST_F(Layout, LeftEdgesAreScaledInSinglePrecisionDownToThePixel) {
    QWidget root;
    auto* label = new QLabel(&root);
    setTwipsGeometry(label, 780, 0, 615, 255);
    ControlList list;
    list.add(label, QStringLiteral("Label1"), ControlKind::Label);
    LayoutRecord record;
    LW_COMMON_GET(list, record);
    ASSERT_EQ(toPixels(6000), 400) << "fifteen twips to the pixel";

    LW_COMMON_PUT(list, record, 6000.0f);
    const float single = (780.0f / 9600) * 6000.0f;
    // Guards the premise: if both precisions gave the same number, the checks below would prove
    // nothing.
    ASSERT_NE(static_cast<double>(single), 780.0 / 9600 * 6000) << "the case tells them apart";
    EXPECT_EQ(twipsLeft(label), static_cast<double>(single));
    EXPECT_EQ(label->x(), 32);
}

TEST_F(Layout, WidthsAtDesignDoubleNothingAndBack) {
    s.load();
    // Taken before the first layout, so that each step is compared with the design and not with
    // the step before it.
    std::vector<Geometry> design;
    for (QWidget* w : measured()) design.push_back(twipsOf(w));
    const Geometry gridDesign = twipsOf(s.grid), dataDesign = twipsOf(s.data);

    struct Step {
        double width;
        double factor;
    };
    // The zero step matters most: scaling the present widths would leave them at 0 for good,
    // whereas scaling the record brings back the doubled size in the next step.
    const Step steps[] = {{9600, 1.0},  {19200, 2.0}, {0, 0.0},
                          {19200, 2.0}, {9600, 1.0},  {14400, 1.5}};
    for (const Step& step : steps) {
        s.setInnerWidth(step.width);
        s.LW_COMMON_PUT();
        const auto ws = measured();
        // Divides before multiplying, in single precision like the layout, so exact comparison is
        // possible. The checks with step.factor are independent of this formula and allow 0.001
        // for rounding.
        const auto scaled = [&](double v) {
            return static_cast<double>((static_cast<float>(v) / 9600) *
                                       static_cast<float>(step.width));
        };
        for (size_t i = 0; i < ws.size(); ++i) {
            const Geometry g = twipsOf(ws[i]);
            EXPECT_EQ(g.left, scaled(design[i].left)) << i << " at " << step.width;
            EXPECT_EQ(g.width, scaled(design[i].width)) << i << " at " << step.width;
            EXPECT_NEAR(g.left, design[i].left * step.factor, 0.001);
            EXPECT_NEAR(g.width, design[i].width * step.factor, 0.001);
            EXPECT_EQ(g.top, design[i].top);
            EXPECT_EQ(g.height, design[i].height);
        }
        EXPECT_EQ(twipsOf(s.grid), gridDesign) << "the grid is sized by its screen";
        EXPECT_EQ(twipsOf(s.data), dataDesign);
        EXPECT_FALSE(s.hidden->isVisible());
    }
}

TEST_F(Layout, NestedControlsStayRelativeToTheirContainer) {
    s.load();
    s.setInnerWidth(19200);
    s.LW_COMMON_PUT();
    EXPECT_EQ(s.inner->parentWidget(), s.panel);
    EXPECT_EQ(twipsLeft(s.inner), 2400) << "1200 from the panel's edge, doubled";
    // The panel's 9615 doubles to 19230. Panel and child are each scaled once, from their own left
    // edge within their own parent.
    EXPECT_EQ(twipsWidth(s.panel), 19230);
    // In pixels, too: 2400 twips are 160 pixels into the panel.
    EXPECT_EQ(s.inner->x(), 160);
    EXPECT_EQ(s.inner->mapTo(&s, QPoint(0, 0)).x(), s.panel->x() + 160);
}

TEST_F(Layout, ResizesBeforeTheLoadDoNotReLayOut) {
    // Half the design width, so a layout that ran too early would show as a changed button width
    // once show() delivers the pending resize.
    s.setInnerWidth(4800);
    s.show();
    EXPECT_EQ(s.resizes, 0);
    EXPECT_EQ(twipsWidth(s.button), 1215)
        << "a re-layout with an empty record would shrink it to nothing";
    s.load();
    s.setInnerWidth(19200);
    // A lower bound, since the test depends on a re-layout having happened and not on the number
    // of resize events.
    EXPECT_GE(s.resizes, 1);
    EXPECT_EQ(twipsWidth(s.button), 2430);
}

TEST_F(Layout, AMeasuredControlBeyondTheRecordIsOutOfRange) {
    ControlList list;
    QWidget root;
    std::vector<std::unique_ptr<QTimer>> timers;
    // Positions 0..199 are timers (passed over); 200 is the last position the record holds.
    for (int i = 0; i < 200; ++i) {
        timers.push_back(std::make_unique<QTimer>());
        list.add(timers.back().get(), QStringLiteral("Timer1"), ControlKind::Timer, i);
    }
    auto* last = new QLabel(&root);
    setTwipsGeometry(last, 100, 0, 300, 200);
    list.add(last, QStringLiteral("Label1"), ControlKind::Label, 200);
    LayoutRecord record;
    EXPECT_NO_THROW(LW_COMMON_GET(list, record));
    EXPECT_EQ(record.LW_LEFT[200], 100.0f);

    // An unmeasured control beyond it is still fine.
    auto* grid = new QTableView(&root);
    // Lands at position 201, past the end of the record, and causes no exception because the walk
    // touches the record only for measured controls.
    list.add(grid, QStringLiteral("DataGrid1"), ControlKind::DataGrid);
    EXPECT_NO_THROW(LW_COMMON_GET(list, record));
    EXPECT_NO_THROW(LW_COMMON_PUT(list, record, 9600));

    auto* beyond = new QPushButton(&root);
    list.add(beyond, QStringLiteral("Command1"), ControlKind::CommandButton);
    LayoutRecord fresh;
    // The button is at 202. The range is tested on reaching that control and not beforehand, so
    // the work done until then stands: the label at 200 is recorded here, and below it moves from
    // 100 to 200 at double width before the exception.
    EXPECT_THROW(LW_COMMON_GET(list, fresh), std::out_of_range);
    EXPECT_EQ(fresh.LW_LEFT[200], 100.0f) << "the walk recorded up to that control";
    EXPECT_THROW(LW_COMMON_PUT(list, record, 19200), std::out_of_range);
    EXPECT_EQ(twipsLeft(last), 200) << "controls before it were laid out";
}

}  // namespace
}  // namespace adr::test
