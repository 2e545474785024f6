#include <QFrame>

#include "list_fixture.h"
#include "ui/twips.h"

namespace adr::test {
namespace {

struct Design {
    const char* name;
    double left, width, top, height;
};
// The strip and the controls in it (positions relative to the strip).
constexpr Design kDesign[] = {
    {"Picture1", 0, 9615, 0, 375}, {"Command3", 2520, 975, 0, 375},
    {"Text2", 0, 2500, 0, 375},    {"Command2", 8640, 975, 0, 375},
    {"Text1", 3480, 2500, 0, 375}, {"Command1", 6000, 975, 0, 375},
};

class ListLayoutAt : public ListScreenTest {
  protected:
    // Gives the screen an inner width in twips (and keeps its height).
    void setInnerWidth(double twips) {
        screen()->resize(toPixels(twips), screen()->height());
        ASSERT_DOUBLE_EQ(screen()->innerWidthTwips(), twips);
    }
    void expectScaled(double w) {
        for (const Design& d : kDesign) {
            QWidget* c = screen()->control(QString::fromLatin1(d.name));
            const float f = static_cast<float>(w);
            EXPECT_FLOAT_EQ(static_cast<float>(twipsLeft(c)), static_cast<float>(d.left) / 9600 * f)
                << d.name << " at " << w;
            EXPECT_FLOAT_EQ(static_cast<float>(twipsWidth(c)),
                            static_cast<float>(d.width) / 9600 * f)
                << d.name << " at " << w;
            EXPECT_DOUBLE_EQ(twipsTop(c), d.top) << d.name;
            EXPECT_DOUBLE_EQ(twipsHeight(c), d.height) << d.name;
        }
        // The grid fills the rest under the strip, whatever the width.
        EXPECT_DOUBLE_EQ(twipsLeft(grid()), 0);
        EXPECT_DOUBLE_EQ(twipsTop(grid()), 375);
        EXPECT_DOUBLE_EQ(twipsWidth(grid()), w);
        EXPECT_DOUBLE_EQ(twipsHeight(grid()), screen()->innerHeightTwips() - 375);
    }
};

TEST_F(ListLayoutAt, WidthsNinetySixHundredDoubleZeroAndBack) {
    ASSERT_DOUBLE_EQ(pixelsPerTwip(), 1.0 / 15);
    setInnerWidth(9600);
    expectScaled(9600);
    setInnerWidth(19200);
    expectScaled(19200);
    setInnerWidth(0);
    expectScaled(0);
    setInnerWidth(9600);
    expectScaled(9600);
    setInnerWidth(12000);
    expectScaled(12000);
    // Exact as recorded, fractions kept: 8640 / 9600 x 12000 = 10800, 975 -> 1218.75.
    EXPECT_DOUBLE_EQ(twipsWidth(screen()->control(QStringLiteral("Command2"))), 1218.75);
}

TEST_F(ListLayoutAt, ColumnWidthsInProportionToTheInnerWidth) {
    struct Case {
        double inner, name, phone, memo;
    } cases[] = {
        {9600, 2000, 2000, 5000},
        {19200, 4133.333333333333, 4133.333333333333, 10333.333333333334},
        {12000, 2533.3333333333335, 2533.3333333333335, 6333.333333333333},
        {600, 0, 0, 0},
    };
    for (const Case& c : cases) {
        setInnerWidth(c.inner);
        EXPECT_DOUBLE_EQ(grid()->columnWidthTwips(0), c.name) << c.inner;
        EXPECT_DOUBLE_EQ(grid()->columnWidthTwips(1), c.phone) << c.inner;
        EXPECT_DOUBLE_EQ(grid()->columnWidthTwips(2), c.memo) << c.inner;
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(grid()->columnWidth(col), toPixels(grid()->columnWidthTwips(col))) << c.inner;
    }
    // Narrower than 600 twips: no negative widths, the last ones stay.
    setInnerWidth(300);
    EXPECT_DOUBLE_EQ(grid()->columnWidthTwips(2), 0);
    setInnerWidth(9600);
    EXPECT_DOUBLE_EQ(grid()->columnWidthTwips(2), 5000);
    // A display sets them too.
    screen()->ADR_DISP();
    EXPECT_DOUBLE_EQ(grid()->columnWidthTwips(0), 2000);
    EXPECT_EQ(grid()->columnWidth(0), toPixels(2000));
}

TEST_F(ListLayoutAt, FollowsTheFrame) {
    AdrMain* frame = ADR_MAIN_FORM();
    frame->resize(frame->width() + 150, frame->height() + 90);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(screen()->innerWidthTwips(), frame->clientWidthTwips());
    EXPECT_DOUBLE_EQ(screen()->innerHeightTwips(), frame->clientHeightTwips());
    expectScaled(screen()->innerWidthTwips());
    const double w = screen()->innerWidthTwips() - 600;
    EXPECT_DOUBLE_EQ(grid()->columnWidthTwips(2), w * 5000 / 9000);
}

}  // namespace
}  // namespace adr::test

namespace adr::test {
namespace {

// Every control of the strip is wholly inside it, so none loses a border.
TEST_F(ListScreenTest, TheStripHoldsItsControlsWhole) {
    QWidget* strip = screen()->control(QStringLiteral("Picture1"));
    ASSERT_NE(strip, nullptr);
    for (const char* name : {"Command3", "Text2", "Command2", "Text1", "Command1"}) {
        const QWidget* c = screen()->control(QString::fromLatin1(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_LE(twipsTop(c) + twipsHeight(c), twipsHeight(strip)) << name;
        EXPECT_TRUE(strip->rect().contains(c->geometry())) << name;
    }
}

// 配色 is designed to end at 9615 twips, past the design width: its pixels end on
// the screen's last column, never past it, its width and its twips as scaled.
TEST_F(ListScreenTest, TheColourButtonEndsInsideTheScreenAtEveryWidth) {
    for (const double w : {9600.0, 9660.0, 12000.0, 19200.0, 28800.0}) {
        SCOPED_TRACE(w);
        screen()->resize(toPixels(w), screen()->height());
        const QWidget* b = screen()->control(QStringLiteral("Command2"));
        const QRect r(b->mapTo(screen(), QPoint(0, 0)), b->size());
        EXPECT_EQ(r.right(), screen()->width() - 1);
        EXPECT_EQ(b->width(), toPixels((8640 + 975) / 9600.0 * w) - toPixels(8640 / 9600.0 * w));
        EXPECT_FLOAT_EQ(static_cast<float>(twipsLeft(b)), static_cast<float>(8640 / 9600.0 * w));
    }
}

}  // namespace
}  // namespace adr::test

namespace adr::test {
namespace {

// The row selector's column below the last row shows the list's background, with
// no row at all as below a short list.
TEST_F(ListScreenTest, TheRowSelectorColumnIsPaintedAlikeEmptyOrShort) {
    const auto selectorColourNearTheBottom = [this] {
        screen()->ADR_DISP();
        QApplication::processEvents();
        const QImage image = grid()->grab().toImage();
        const QWidget* selector = grid()->verticalHeader();
        const QPoint at(selector->x() + selector->width() / 2,
                        selector->y() + selector->height() - 4);
        return image.pixelColor(at);
    };
    clearPersons();
    const QColor empty = selectorColourNearTheBottom();
    addPerson(QStringLiteral("ﾀﾅｶ"));
    const QColor shortList = selectorColourNearTheBottom();
    ASSERT_EQ(screen()->model()->rowCount(), 1);
    EXPECT_EQ(empty.name(), shortList.name());
    EXPECT_EQ(shortList.name(), grid()->palette().color(QPalette::Window).name());
}

}  // namespace
}  // namespace adr::test
