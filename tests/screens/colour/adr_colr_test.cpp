/*
 * Opens the colour screen through the fixture and checks what it shows, where its controls sit and
 * how clicks change it. Tests that depend on particular colours call storeColours() before
 * openColour(), as the screen takes its samples from the stored table when it opens. A click on an
 * option or a sample selects a role, and a swatch click then changes that role's sample alone,
 * leaving the stored table as it is. Layout is compared in twips against the design figures, or in
 * pixels where rounding or painting matters.
 */
#include <QLabel>
#include <QPushButton>

#include "base/util_globals.h"
#include "colour_screen_fixture.h"
#include "ui/palette.h"

namespace adr::test {
namespace {

// A scheme with a different colour in every role.
const QStringList kScheme = {QStringLiteral("16761024"), QStringLiteral("8388608"),
                             QStringLiteral("16777215"), QStringLiteral("0"),
                             QStringLiteral("14745599"), QStringLiteral("4194304"),
                             QStringLiteral("12632256"), QStringLiteral("128"),
                             QStringLiteral("12345"),    QStringLiteral("54321")};

// Colours are stored as decimal text of red + 256 * green + 65536 * blue. Role 1, "8388608", is
// 128 * 65536: red 0, green 0, blue 128.
QColor schemeColour(int role) { return toQColor(kScheme.at(role).toUInt()); }

using ColourLoad = ColourScreenTest;

TEST_F(ColourLoad, OpensOnTheFirstRoleWithTheStoredColoursAndNoCaptions) {
    storeColours(kScheme);
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("配色"));
    // The main window's title has to carry the open screen's title as its suffix, so both are
    // checked together.
    EXPECT_TRUE(ADR_MAIN_FORM()->windowTitle().endsWith(QStringLiteral(" - [配色]")))
        << ADR_MAIN_FORM()->windowTitle().toStdString();
    EXPECT_EQ(s->currentRole(), 0);
    // Runs over all the roles, the hidden ones included: these must still load their colours,
    // although nobody can select them on the screen.
    for (int i = 0; i < AdrColr::ROLES; ++i) {
        SCOPED_TRACE(i);
        auto* label = qobject_cast<QLabel*>(sample(s, i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString());
        EXPECT_EQ(option(s, i)->isChecked(), i == 0);
        EXPECT_EQ(option(s, i)->text(), QString::fromUtf8(COLOR_COLUMNS[i]));
        EXPECT_EQ(s->sampleColour(i), kScheme.at(i).toUInt());
        EXPECT_EQ(label->palette().color(QPalette::Window), schemeColour(i));
        // Roles 8 and 9 are kept but never offered.
        EXPECT_EQ(option(s, i)->isVisible(), i < 8);
        EXPECT_EQ(label->isVisible(), i < 8);
        // Only labels on view are asked for their shown colour; for the hidden ones the palette
        // check above has to do.
        if (i < 8) {
            EXPECT_EQ(shownColour(label), schemeColour(i));
        }
    }
}

TEST_F(ColourLoad, ScreenPanelAndHintsTakeTheBackgroundAndGuidanceRoles) {
    storeColours(kScheme);
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    QWidget* panel = s->control(QStringLiteral("Picture1"));
    EXPECT_EQ(s->palette().color(QPalette::Window), schemeColour(0));
    EXPECT_EQ(panel->palette().color(QPalette::Window), schemeColour(0));
    // A bare spot of the panel, left of the hint label.
    EXPECT_EQ(panel->grab().toImage().pixelColor(toPixels(3600), toPixels(2300)), schemeColour(0));
    for (const char* name : {"Label3", "Label4"}) {
        SCOPED_TRACE(name);
        QWidget* hint = s->control(QString::fromLatin1(name));
        EXPECT_EQ(hint->palette().color(QPalette::Window), schemeColour(0));
        EXPECT_EQ(hint->palette().color(QPalette::WindowText), schemeColour(1));
        // Without this flag the label's Window colour would sit in its palette and not be painted.
        EXPECT_TRUE(hint->autoFillBackground());
    }
    // The buttons keep the system colours whatever the screen's background.
    const QColor system = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(s->backButton()->palette().color(QPalette::Button), system);
    // Qt hands palette roles set on a parent down to its children, so the option would take on the
    // panel's background if nothing set it apart. The expected palette is asked for this widget,
    // as Qt can keep one per widget class.
    EXPECT_EQ(option(s, 0)->palette().color(QPalette::Window),
              QApplication::palette(option(s, 0)).color(QPalette::Window));
}

TEST_F(ColourLoad, ANonNumericOrEmptyEntryOpensAsBlack) {
    QStringList broken = kScheme;
    broken[0] = QStringLiteral("");
    broken[2] = QStringLiteral("abc");
    // Digits followed by a letter count as not numeric as a whole: the result is 0, not 12. Role 8
    // is hidden, so the rule is checked there too.
    broken[8] = QStringLiteral("12x");
    storeColours(broken);
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    for (int role : {0, 2, 8}) {
        SCOPED_TRACE(role);
        EXPECT_EQ(s->sampleColour(role), 0u);
        EXPECT_EQ(sample(s, role)->palette().color(QPalette::Window), QColor(0, 0, 0));
    }
    EXPECT_EQ(s->palette().color(QPalette::Window), QColor(0, 0, 0));
    // A broken entry affects only its own role; the neighbour keeps its stored colour, and no
    // message comes up.
    EXPECT_EQ(s->sampleColour(1), kScheme.at(1).toUInt());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ColourLoad, ControlsAreListedInDefinitionOrder) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    QStringList expected{QStringLiteral("Picture1")};
    for (int i = 0; i < 10; ++i) expected << QStringLiteral("Option1(%1)").arg(i);
    for (int i = 0; i < 10; ++i) expected << QStringLiteral("Label2(%1)").arg(i);
    // Swatch indices start at 2 and end at 49, which makes 48. With the panel, 10 options, 10
    // samples, 2 hints and 2 buttons the total is 73.
    for (int k = 2; k <= 49; ++k) expected << QStringLiteral("Label1(%1)").arg(k);
    expected << QStringLiteral("Label3") << QStringLiteral("Label4") << QStringLiteral("Command1")
             << QStringLiteral("Command2");
    QStringList actual;
    for (const Control& c : s->controls()) actual << c.fullName();
    // The order matters beyond the listing: a control's position in this collection is also its
    // index into the arrays of the layout record, as the geometry tests use it.
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(s->controls().count(), 73);
}

TEST_F(ColourLoad, DesignGeometryTextsAndFonts) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    // One control's design figures in twips. An index of -1 marks a control that is not part of an
    // array, and a null text means that no caption is compared.
    struct Case {
        const char* name;
        int index;
        double left, top, width, height;
        const char* text;
    };
    const Case cases[] = {
        {"Picture1", -1, 0, 0, 9720, 6975, nullptr},
        {"Option1", 0, 615, 165, 1935, 495, "画面背景"},
        {"Option1", 7, 615, 4365, 1935, 495, "ｵﾌﾟｼｮﾝ文字"},
        {"Option1", 9, 615, 5565, 1935, 495, "支出ｸﾞﾗﾌ"},
        {"Label2", 0, 2775, 165, 615, 495, nullptr},
        {"Label2", 9, 2775, 5565, 615, 495, nullptr},
        {"Label3", -1, 3720, 2160, 5415, 375,
         "ｵﾌﾟｼｮﾝﾎﾞﾀﾝを選択して下の配色ﾗﾍﾞﾙで色を設定して下さい"},
        {"Label4", -1, 390, 6375, 7830, 420,
         "※ﾍﾙﾌﾟは各画面の見たい項目上で[Shftｷｰ+ﾏｳｽ右ｸﾘｯｸ]操作によって表示されます"},
        {"Command1", -1, 8400, 0, 1215, 495, "戻る"},
        {"Command2", -1, 8400, 6360, 1215, 495, "登録"},
    };
    const LayoutRecord& record = s->layoutRecord();
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(QStringLiteral("%1(%2)").arg(name).arg(c.index).toStdString());
        const int p = s->controls().positionOf(name, c.index);
        // A position below 0 must not get any further, as it is used as an array index right after
        // this.
        ASSERT_GE(p, 0);
        QWidget* w = s->controls().at(p).widget();
        // Left and width as recorded at load, before any re-layout; tops and heights never move.
        EXPECT_EQ(record.LW_LEFT[static_cast<size_t>(p)], static_cast<float>(c.left));
        // Whole twips of this size are held exactly by a float, so plain equality is enough.
        EXPECT_EQ(record.LW_WIDTH[static_cast<size_t>(p)], static_cast<float>(c.width));
        EXPECT_EQ(twipsHeight(w), c.height);
        // The panel's top is left out because it follows the window's height; the resize test
        // below checks it.
        if (name != QLatin1String("Picture1")) {
            EXPECT_EQ(twipsTop(w), c.top);
        }
        if (!c.text) continue;
        const QString text = QString::fromUtf8(c.text);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), text);
        } else {
            ADD_FAILURE() << "no caption";
        }
    }
    const QFont mincho = s->control(QStringLiteral("Label3"))->font();
    // font() tells which family was asked for, not the one the system substituted, so this holds
    // on machines without the font.
    EXPECT_EQ(mincho.families().value(0), QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(mincho.pointSizeF(), 9.75);
    const QFont gothic = s->control(QStringLiteral("Label4"))->font();
    EXPECT_EQ(gothic.families().value(0), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(gothic.pointSizeF(), 9.75);
}

TEST_F(ColourLoad, FocusOrderIsPanelButtonsThenRoles) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    QStringList expected{QStringLiteral("Picture1"), QStringLiteral("Command1"),
                         QStringLiteral("Command2")};
    for (int i = 0; i < 10; ++i) expected << QStringLiteral("Option1(%1)").arg(i);
    QStringList chain;
    QWidget* w = s->control(QStringLiteral("Picture1"));
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // panel. Widgets outside the screen and those that Tab does not stop at are left out.
    // Visibility is not looked at, which is why the hidden options 8 and 9 are expected too.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && s->isAncestorOf(w)) chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != s->control(QStringLiteral("Picture1")));
    EXPECT_EQ(chain, expected);
}

// The 48 swatches as the palette shows them: column, row and red, green, blue.
struct Swatch {
    int column, row, red, green, blue;
};
// Listed in index order, column by column with three rows each, starting at index 2. The entry {2,
// 2}, pure red, is therefore swatch 2 + 3 * 2 + 2 = 10, which other tests click by number.
constexpr Swatch kSwatches[] = {
    {0, 0, 255, 255, 255}, {0, 1, 192, 192, 192}, {0, 2, 128, 128, 128}, {1, 0, 224, 224, 224},
    {1, 1, 64, 64, 64},    {1, 2, 0, 0, 0},       {2, 0, 255, 192, 192}, {2, 1, 255, 128, 128},
    {2, 2, 255, 0, 0},     {3, 0, 255, 224, 192}, {3, 1, 255, 192, 128}, {3, 2, 255, 128, 0},
    {4, 0, 255, 255, 224}, {4, 1, 255, 255, 128}, {4, 2, 255, 255, 0},   {5, 0, 192, 255, 192},
    {5, 1, 128, 255, 128}, {5, 2, 0, 255, 0},     {6, 0, 192, 255, 255}, {6, 1, 128, 255, 255},
    {6, 2, 0, 255, 255},   {7, 0, 192, 192, 255}, {7, 1, 128, 128, 255}, {7, 2, 0, 0, 255},
    {8, 0, 255, 192, 255}, {8, 1, 255, 128, 255}, {8, 2, 255, 0, 255},   {9, 0, 192, 0, 0},
    {9, 1, 128, 0, 0},     {9, 2, 64, 0, 0},      {10, 0, 192, 64, 0},   {10, 1, 128, 64, 0},
    {10, 2, 128, 64, 64},  {11, 0, 192, 192, 0},  {11, 1, 128, 128, 0},  {11, 2, 64, 64, 0},
    {12, 0, 0, 192, 0},    {12, 1, 0, 128, 0},    {12, 2, 0, 64, 0},     {13, 0, 0, 192, 192},
    {13, 1, 0, 128, 128},  {13, 2, 0, 64, 64},    {14, 0, 0, 0, 192},    {14, 1, 0, 0, 128},
    {14, 2, 0, 0, 64},     {15, 0, 192, 0, 192},  {15, 1, 128, 0, 128},  {15, 2, 64, 0, 64},
};

TEST_F(ColourLoad, SwatchesSitOnTheGridInThePaletteColours) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    // Grabbed once, before any click, and used for all the swatches.
    const QImage panel = s->control(QStringLiteral("Picture1"))->grab().toImage();
    const LayoutRecord& record = s->layoutRecord();
    for (const Swatch& sw : kSwatches) {
        // Turns a grid place into the control index: {0, 0} gives 2 and {15, 2} gives 2 + 45 + 2 =
        // 49.
        const int index = 2 + 3 * sw.column + sw.row;
        SCOPED_TRACE(index);
        QWidget* w = swatch(s, index);
        ASSERT_NE(w, nullptr);
        const auto p =
            static_cast<size_t>(s->controls().positionOf(QStringLiteral("Label1"), index));
        EXPECT_EQ(record.LW_LEFT[p], static_cast<float>(4440 + 240 * sw.column));
        // Swatches are 255 twips wide on a pitch of 240, so neighbours overlap by 15. The colour
        // is therefore read at the centre, away from the shared edges.
        EXPECT_EQ(record.LW_WIDTH[p], 255.0f);
        EXPECT_EQ(twipsTop(w), 3120 + 240 * sw.row);
        EXPECT_EQ(twipsHeight(w), 255);
        const QColor colour(sw.red, sw.green, sw.blue);
        EXPECT_EQ(w->palette().color(QPalette::Window), colour);
        EXPECT_EQ(panel.pixelColor(w->geometry().center()), colour);
        // A click hands the exact colour number to the current sample.
        click(w);
        // No role is selected in this test, so each click lands in role 0. For {3, 1} the number
        // is 255 + 256 * 192 + 65536 * 128 = 8438015.
        EXPECT_EQ(s->sampleColour(0),
                  static_cast<std::uint32_t>(sw.red + 256 * sw.green + 65536 * sw.blue));
        EXPECT_EQ(shownColour(sample(s, 0)), colour);
    }
}

TEST_F(ColourLoad, ASwatchClickChangesOnlyTheSampleOfTheSelectedRoleAndTheLastClickWins) {
    storeColours(kScheme);
    // Each turn opens a screen of its own, so a change made for one role cannot hide a fault in
    // the next.
    for (int role = 0; role < AdrColr::SHOWN_ROLES; ++role) {
        SCOPED_TRACE(role);
        AdrColr* s = openColour();
        ASSERT_NE(s, nullptr);
        clickOption(s, role);
        EXPECT_TRUE(option(s, role)->isChecked());
        EXPECT_EQ(s->currentRole(), role);
        click(swatch(s, 10));  // red
        EXPECT_EQ(s->sampleColour(role), 255u);
        // Gives swatch 25, 26 or 27, none of them the red of swatch 10, so the second click has to
        // replace the first: role 4, for example, uses 26.
        click(swatch(s, 25 + role % 3));  // a blue, a magenta...
        const std::uint32_t last = paletteColour(25 + role % 3);
        for (int i = 0; i < AdrColr::ROLES; ++i) {
            SCOPED_TRACE(i);
            // The selected role shows the last click; the others must still hold the number stored
            // for them.
            const std::uint32_t want = i == role ? last : kScheme.at(i).toUInt();
            EXPECT_EQ(s->sampleColour(i), want);
            EXPECT_EQ(sample(s, i)->palette().color(QPalette::Window), toQColor(want));
        }
        // Nothing but the sample changes before storing.
        EXPECT_EQ(s->palette().color(QPalette::Window), schemeColour(0));
        EXPECT_EQ(colourTable(), kScheme);
        // Closed without 登録, so the next turn starts from the same stored scheme again.
        CLOSE_SCREEN(s);
        processDeletes();
    }
}

TEST_F(ColourLoad, ASampleClickSelectsItsRoleForTheNextSwatch) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    // All eight shown roles in a jumbled order, so that the selection moves both up and down and
    // never stays where it was.
    for (int role : {3, 0, 7, 1, 6, 2, 5, 4}) {
        SCOPED_TRACE(role);
        click(sample(s, role));
        for (int i = 0; i < AdrColr::SHOWN_ROLES; ++i)
            EXPECT_EQ(option(s, i)->isChecked(), i == role);
        EXPECT_EQ(s->currentRole(), role);
        // Swatches 30 to 37, a different one for each role.
        click(swatch(s, 30 + role));
        EXPECT_EQ(s->sampleColour(role), paletteColour(30 + role));
    }
}

TEST_F(ColourLoad, EachOpeningStartsAfreshOnTheFirstRole) {
    AdrColr* first = openColour();
    ASSERT_NE(first, nullptr);
    click(sample(first, 5));
    click(swatch(first, 10));
    // Leaves by 戻る without storing, with role 5 selected and its sample red.
    click(first->backButton());
    processDeletes();
    AdrColr* again = openColour();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->currentRole(), 0);
    EXPECT_TRUE(option(again, 0)->isChecked());
    EXPECT_FALSE(option(again, 5)->isChecked());
    // White, 255 + 256 * 255 + 65536 * 255, and not the 255 that swatch 10 had put there.
    EXPECT_EQ(again->sampleColour(5), 16777215u);
}

TEST_F(ColourLoad, ResizeScalesAcrossAndPlacesThePanelAboveTheCentre) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    struct Size {
        double width, height;
    };
    // The first size comes back at the end, after wider, narrower and taller ones: scaling has to
    // start from the design figures each time, as errors would pile up if it started from the
    // current geometry.
    for (const Size size : {Size{9660, 6975}, Size{19320, 6975}, Size{9600, 9000},
                            Size{4800, 12000}, Size{9660, 6975}}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width).arg(size.height).toStdString());
        setClientSize(size.width, size.height);
        const double w = s->innerWidthTwips();
        ASSERT_NEAR(w, size.width, 1e-6);
        QWidget* panel = s->control(QStringLiteral("Picture1"));
        // The panel's centre goes to the middle of the full height and is then shifted by
        // PANEL_TOP_OFFSET. The heights used here leave the result unclamped; a smaller window has
        // its own test.
        EXPECT_FLOAT_EQ(
            static_cast<float>(twipsTop(panel)),
            static_cast<float>(s->fullHeightTwips() / 2 - 6975.0 / 2 + PANEL_TOP_OFFSET));
        // Widths and lefts scale by the inner width over 9600. At 19320 the panel becomes 9720 /
        // 9600 * 19320 = 19561.5 twips wide.
        EXPECT_FLOAT_EQ(static_cast<float>(twipsWidth(panel)),
                        static_cast<float>(9720.0 / 9600 * w));
        QWidget* store = s->storeButton();
        EXPECT_FLOAT_EQ(static_cast<float>(twipsLeft(store)),
                        static_cast<float>(8400.0 / 9600 * w));
        EXPECT_FLOAT_EQ(static_cast<float>(twipsWidth(store)),
                        static_cast<float>(1215.0 / 9600 * w));
        // Tops inside the panel are not scaled, whatever the window's height.
        EXPECT_EQ(twipsTop(store), 6360);
        // The hidden roles are rescaled too.
        EXPECT_FLOAT_EQ(static_cast<float>(twipsWidth(option(s, 9))),
                        static_cast<float>(1935.0 / 9600 * w));
        EXPECT_FLOAT_EQ(static_cast<float>(twipsLeft(swatch(s, 49))),
                        static_cast<float>(8040.0 / 9600 * w));
    }
}

// 戻る and 登録 are designed to end at 9615 twips, past the design width: their
// pixels end on the screen's last column, never past it; their twips, and the
// pixels of every other control, are as scaled.
TEST_F(ColourLoad, BothButtonsEndInsideTheScreenAtEveryWidth) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    for (const double w : {9600.0, 9660.0, 12000.0, 19320.0}) {
        SCOPED_TRACE(w);
        setClientSize(w, 6975);
        for (QWidget* b :
             {static_cast<QWidget*>(s->backButton()), static_cast<QWidget*>(s->storeButton())}) {
            SCOPED_TRACE(b->objectName().toStdString());
            const QRect r(b->mapTo(s, QPoint(0, 0)), b->size());
            // QRect::right() is the last column inside the rectangle, hence the - 1.
            EXPECT_EQ(r.right(), s->width() - 1);
            // The width is the distance between the two rounded edges, so the button is moved
            // left, not narrowed. At 9600 and 15 twips a pixel the edges are 560 and 641: the
            // button stays 81 pixels wide but starts at 559 on a screen of 640.
            EXPECT_EQ(b->width(),
                      toPixels((8400 + 1215) / 9600.0 * w) - toPixels(8400 / 9600.0 * w));
            // The twips still report the scaled design place; only the pixels are moved.
            EXPECT_FLOAT_EQ(static_cast<float>(twipsLeft(b)),
                            static_cast<float>(8400 / 9600.0 * w));
        }
        // Controls that end before the screen's edge are placed at their plain scaled pixel.
        EXPECT_EQ(option(s, 0)->x(), toPixels(615 / 9600.0 * w));
        EXPECT_EQ(swatch(s, 49)->x(), toPixels(8040 / 9600.0 * w));
        EXPECT_EQ(s->control(QStringLiteral("Picture1"))->x(), 0);
    }
}

// A window smaller than the panel (8000 x 6000 twips): the panel starts at the
// screen's top, so 戻る and the first roles stay on view.
TEST_F(ColourLoad, AtASmallWindowThePanelStartsAtTheTop) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    setClientSize(8000, 6000);
    QWidget* panel = s->control(QStringLiteral("Picture1"));
    // Centring in the client height alone would start from 3000 - 3487.5 = -487.5 twips, above the
    // screen. The top has to be exactly 0, in twips and in pixels.
    EXPECT_EQ(twipsTop(panel), 0);
    EXPECT_EQ(panel->y(), 0);
    for (QWidget* w :
         {static_cast<QWidget*>(s->backButton()), static_cast<QWidget*>(option(s, 0))}) {
        // The widget's place is mapped into the screen's coordinates first, because its own
        // geometry is relative to its parent.
        const QRect r(w->mapTo(s, QPoint(0, 0)), w->size());
        EXPECT_TRUE(s->rect().contains(r)) << w->objectName().toStdString();
    }
}

TEST_F(ColourLoad, AtTheDesignSizeNothingIsCutOffAtTheTopOrBottom) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    setClientSize(9660, 6975);
    // The panel's offset is reckoned from the full height, caption included, so it
    // moves the panel up no further than the caption would have pushed it down.
    EXPECT_GT(s->fullHeightTwips(), s->innerHeightTwips());
    // The controls nearest the edges: Command1 starts at 0, while Command2 ends at 6360 + 495 =
    // 6855 and Label4 at 6375 + 420 = 6795 of the panel's 6975 twips.
    for (const char* name : {"Command1", "Command2", "Label4", "Option1"}) {
        SCOPED_TRACE(name);
        // Option1 is an array, so its first element is asked for by index 0; the other names stand
        // for single controls and take -1.
        QWidget* w = s->control(QString::fromLatin1(name), name[0] == 'O' ? 0 : -1);
        const int top = w->mapTo(s, QPoint(0, 0)).y();
        EXPECT_GE(top, 0);
        EXPECT_LE(top + w->height(), s->height());
    }
}

}  // namespace
}  // namespace adr::test
