/*
 * Checks the conversion between twips and pixels, the twips geometry kept for widgets, and the
 * lookup of controls in a ControlList. A widget placed in twips reports the exact values it was
 * given while its pixel geometry is rounded; one placed in pixels reports converted values. The
 * list tests add controls once, then find them by name, index and position and read their text.
 */
#include "ui/twips.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "fixtures.h"
#include "ui/control_list.h"

namespace adr::test {
namespace {

TEST(Twips, FifteenToAPixelAtNinetySixDpi) {
    // An inch has 1440 twips, so 96 dpi gives 15 to a pixel. The numbers below hold only at that
    // resolution, hence the assertion that stops the test.
    ASSERT_DOUBLE_EQ(pixelsPerTwip(), 96.0 / 1440.0) << "the offscreen screen is 96 dpi";
    EXPECT_EQ(toPixels(15), 1);
    EXPECT_EQ(toPixels(9840), 656);
    // 7/15 is 0.47 and rounds down; 8/15 is 0.53 and rounds up.
    EXPECT_EQ(toPixels(7), 0);
    EXPECT_EQ(toPixels(8), 1);
    EXPECT_EQ(toTwips(656), 9840);
}

TEST(Twips, WidgetsKeepExactTwipsAndShowTheNearestPixels) {
    QWidget parent;
    auto* w = new QLabel(&parent);
    setTwipsGeometry(w, 1518.75, 10.5, 768.75, 255);
    EXPECT_EQ(twipsLeft(w), 1518.75);
    EXPECT_EQ(twipsTop(w), 10.5);
    EXPECT_EQ(twipsWidth(w), 768.75);
    EXPECT_EQ(twipsHeight(w), 255);
    // Edges are rounded: left 101.25 px -> 101, right 152.5 px -> 153; top 0.7 -> 1, bottom 17.7
    // -> 18.
    EXPECT_EQ(w->geometry(), QRect(101, 1, 52, 17));
    setTwipsWidth(w, 0);
    EXPECT_EQ(w->width(), 0);
    EXPECT_EQ(twipsLeft(w), 1518.75) << "the other values stay";
}

TEST(Twips, NeighboursMeetWithoutAGap) {
    QWidget parent;
    auto* a = new QLabel(&parent);
    auto* b = new QLabel(&parent);
    // Steps of a sixth of a pixel take the shared edge through different fractions, including
    // exact halves such as 7.5 twips.
    for (double edge = 0; edge < 60; edge += 2.5) {
        setTwipsGeometry(a, 0, 0, edge, 100);
        setTwipsGeometry(b, edge, 0, 100, 100);
        // QRect::right() is left + width - 1, so the neighbour starts one pixel further on.
        EXPECT_EQ(a->geometry().right() + 1, b->x()) << edge;
    }
}

TEST(Twips, AWidgetNeverPlacedInTwipsReportsItsPixels) {
    QWidget parent;
    auto* w = new QLabel(&parent);
    w->setGeometry(10, 20, 30, 40);
    EXPECT_EQ(twipsLeft(w), 150);
    EXPECT_EQ(twipsTop(w), 300);
    EXPECT_EQ(twipsWidth(w), 450);
    EXPECT_EQ(twipsHeight(w), 600);
}

TEST(ControlListTest, NamesControlsAndFindsThemByNameAndIndex) {
    QWidget root;
    ControlList list;
    QTimer timer;
    auto* text = new QLineEdit(&root);
    auto* memo = new QPlainTextEdit(&root);
    auto* combo = new QComboBox(&root);
    auto* button = new QPushButton(QStringLiteral("登録"), &root);
    list.add(text, QStringLiteral("Text1"), ControlKind::TextBox);
    list.add(memo, QStringLiteral("Text3"), ControlKind::TextBox);
    list.add(new QLabel(&root), QStringLiteral("Option1"), ControlKind::OptionButton, 0);
    // Members of a control array share a name and may leave gaps in their indexes, here 0 and 3.
    auto* third =
        list.add(new QLabel(&root), QStringLiteral("Option1"), ControlKind::OptionButton, 3);
    list.add(combo, QStringLiteral("Combo1"), ControlKind::ComboBox);
    list.add(button, QStringLiteral("Command2"), ControlKind::CommandButton);
    list.add(&timer, QStringLiteral("Timer2"), ControlKind::Timer);

    EXPECT_EQ(list.count(), 7);
    EXPECT_EQ(text->objectName(), QStringLiteral("Text1"));
    EXPECT_EQ(third->objectName(), QStringLiteral("Option1(3)"));
    // The argument 3 is the array index; the result 3 is the position in order of adding, after
    // Text1, Text3 and Option1(0).
    EXPECT_EQ(list.positionOf(QStringLiteral("Option1"), 3), 3);
    EXPECT_EQ(list.positionOf(QStringLiteral("Option1")), -1) << "an array member needs its index";
    EXPECT_EQ(list.positionOf(QStringLiteral("Text9")), -1);
    EXPECT_EQ(list.widget(QStringLiteral("Text3")), memo);
    EXPECT_EQ(list.at(6).widget(), nullptr) << "a timer is no widget";

    text->setText(QStringLiteral("田中"));
    memo->setPlainText(QStringLiteral("東京\n大阪"));
    // A combo box takes edit text only while it is editable.
    combo->setEditable(true);
    combo->setEditText(QStringLiteral("ｶﾅ"));
    EXPECT_EQ(controlText(list.at(0)), QStringLiteral("田中"));
    EXPECT_EQ(controlText(list.at(1)), QStringLiteral("東京\n大阪"));
    EXPECT_EQ(controlText(list.at(4)), QStringLiteral("ｶﾅ"));
    EXPECT_EQ(controlText(list.at(5)), QString()) << "a button's caption is no text";
    EXPECT_EQ(controlText(list.at(6)), QString());
}

}  // namespace
}  // namespace adr::test
