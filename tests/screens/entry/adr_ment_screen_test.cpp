/*
 * Opens the entry screen and inspects the widgets it builds: their order, geometry, focus chain,
 * colours, loaded texts and help messages. Controls are looked up by name through the screen's own
 * collection, and geometry is compared in twips, the unit of the design table further down. State
 * that the screen reads while opening, such as the colour table or the database rows, is set up
 * before openEntry is called. Loops that reopen the screen leave it with pressBack first.
 */
#include <QLabel>
#include <QScrollBar>
#include <algorithm>

#include "entry_fixture.h"
#include "store/colors.h"
#include "ui/twips.h"

namespace adr::test {
namespace {

using EntryScreen = EntryTest;

TEST_F(EntryScreen, ControlsStandInDefinitionOrderInsideThePanel) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    struct Expected {
        const char* name;
        ControlKind kind;
        const char* className;
        const char* caption;
    };
    // Listed by position in the collection, which is neither the tab order nor the order on the
    // screen. The caption is null where the widget is neither a button nor a label, and it is not
    // compared there.
    const Expected expected[] = {
        {"Picture1", ControlKind::PictureBox, "QFrame", nullptr},
        {"Text3", ControlKind::TextBox, "adr::MemoBox", nullptr},
        {"Text2", ControlKind::TextBox, "adr::TextBox", nullptr},
        {"Text1", ControlKind::TextBox, "adr::TextBox", nullptr},
        {"Command2", ControlKind::CommandButton, "QPushButton", "登録"},
        {"Command1", ControlKind::CommandButton, "QPushButton", "戻る"},
        {"Command3", ControlKind::CommandButton, "QPushButton", "削除"},
        {"Label3", ControlKind::Label, "QLabel", "内容"},
        {"Label2", ControlKind::Label, "QLabel", "電話"},
        {"Label1", ControlKind::Label, "QLabel", "名前"},
    };
    ASSERT_EQ(s->controls().count(), static_cast<int>(std::size(expected)));
    QWidget* panel = s->control("Picture1");
    for (int p = 0; p < s->controls().count(); ++p) {
        const Control& c = s->controls().at(p);
        const Expected& e = expected[p];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.name, QString::fromLatin1(e.name));
        EXPECT_EQ(c.kind, e.kind);
        ASSERT_NE(c.widget(), nullptr);
        EXPECT_EQ(c.widget()->objectName(), QString::fromLatin1(e.name));
        // The meta object gives the name of the class that declares Q_OBJECT, so a subclass
        // without that macro would show up here under its base class.
        EXPECT_STREQ(c.widget()->metaObject()->className(), e.className);
        // The panel is the first control and a child of the screen; the nine after it are children
        // of the panel, so their positions are relative to it.
        EXPECT_EQ(c.widget()->parentWidget(), p == 0 ? static_cast<QWidget*>(s) : panel);
        if (auto* b = qobject_cast<QPushButton*>(c.widget())) {
            EXPECT_EQ(b->text(), QString::fromUtf8(e.caption));
        }
        if (auto* l = qobject_cast<QLabel*>(c.widget())) {
            EXPECT_EQ(l->text(), QString::fromUtf8(e.caption));
        }
    }
    EXPECT_EQ(s->windowTitle(), QStringLiteral("個人入力"));
    EXPECT_TRUE(ADR_MAIN_FORM()->windowTitle().endsWith(QStringLiteral(" - [個人入力]")))
        << ADR_MAIN_FORM()->windowTitle().toStdString();
}

TEST_F(EntryScreen, BoxSettings) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->nameBox()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(s->phoneBox()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(s->memoBox()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(s->memoBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The memo is empty here, so the bar is on view even with nothing to scroll.
    EXPECT_TRUE(s->memoBox()->verticalScrollBar()->isVisible());
}

TEST_F(EntryScreen, NameBoxHasTheFocusFirstAndTabFollowsTheFocusOrder) {
    AdrMent* s = openEntry(QStringLiteral("ﾍﾙﾌﾟ"));
    ASSERT_NE(s, nullptr);
    // focusWidget() is null while the application has no active window, so the frame has to be
    // active before the focus is read.
    ADR_MAIN_FORM()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ADR_MAIN_FORM()));
    EXPECT_EQ(QApplication::focusWidget(), s->nameBox());
    // The whole name is selected, so typing replaces it.
    EXPECT_EQ(s->nameBox()->selectedText(), QStringLiteral("ﾍﾙﾌﾟ"));
    // Starts with the box after Text1 and ends with Text1 itself, which proves that the chain
    // wraps round.
    const char* order[] = {"Text2", "Text3", "Command1", "Command2", "Command3", "Text1"};
    for (const char* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
}

// A control's place in twips at the reference width of 9600, relative to its parent.
struct Design {
    const char* name;
    double left, top, width, height;
};
// Picture1 is 15 twips wider than the reference width, and Label1 ends at 1455, 15 twips inside
// Text1. Tests for clipping and overlap have to allow for both.
constexpr Design kDesign[] = {
    {"Picture1", 0, 0, 9615, 6975},      {"Text1", 1440, 240, 6375, 405},
    {"Text2", 1440, 840, 6375, 405},     {"Text3", 1455, 1440, 6375, 4935},
    {"Command1", 8400, 0, 1095, 375},    {"Command2", 8400, 3120, 1095, 375},
    {"Command3", 8400, 6360, 1095, 375}, {"Label1", 0, 240, 1455, 375},
    {"Label2", 0, 840, 1335, 375},       {"Label3", 0, 1440, 1335, 255},
};

TEST_F(EntryScreen, ResizeScalesLeftsAndWidthsAndCentresThePanel) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    // Widths in twips, one after the other: a later width owes nothing to an earlier one.
    const struct {
        double width, height;
    } sizes[] = {{9600, 7350}, {19200, 7350}, {0, 3000}, {9600, 12000}, {14400, 6795}};
    // Width 0 squeezes the lefts and widths to 0, and the 9600 after it must bring the design
    // values back. Scaling from the current geometry instead of the design would fail there.
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        s->resize(toPixels(size.width), toPixels(size.height));
        // The expected values follow from the size the screen reports, not from the one requested,
        // because a resize works in whole pixels.
        const double w = s->innerWidthTwips(), h = s->fullHeightTwips();
        ASSERT_NEAR(w, size.width, 1e-6);
        for (const Design& d : kDesign) {
            SCOPED_TRACE(d.name);
            const QWidget* c = s->control(QString::fromLatin1(d.name));
            // At width 19200, Text1 has its left at 1440 / 9600 * 19200 = 2880 and is 12750 wide.
            // The tolerance is far below a pixel: at width 14400, Text3 has its left at 2182.5
            // twips, which is 145.5 pixels at 15 twips each, so a value rounded to pixels would
            // not pass.
            EXPECT_NEAR(twipsLeft(c), d.left / 9600 * w, 0.01);
            EXPECT_NEAR(twipsWidth(c), d.width / 9600 * w, 0.01);
            EXPECT_DOUBLE_EQ(twipsHeight(c), d.height);
            // The panel sits 140 twips above the middle, never above the screen's top;
            // the rest keep their tops in it.
            const double top =
                QByteArray(d.name) == "Picture1" ? std::max(0.0, h / 2 - 6975.0 / 2 - 140) : d.top;
            // For a height of 7350 the panel's top is 3675 - 3487.5 - 140 = 47.5; for 3000 the sum
            // is -2127.5, and the top stays at 0.
            EXPECT_DOUBLE_EQ(twipsTop(c), top);
        }
    }
}

// A window smaller than the panel, as a taken-over file of 8000 x 6000 twips
// gives: the panel starts at the screen's top, so 戻る and the name box are whole
// on view and the buttons below follow in their order.
TEST_F(EntryScreen, AtASmallWindowThePanelStartsAtTheTopAndNothingIsAboveIt) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    // At 15 twips to a pixel, 533 x 400 pixels is the 8000 x 6000 window. The other two sizes are
    // too low to show the panel's main controls whole.
    for (const QSize size : {QSize(533, 400), QSize(533, 200), QSize(400, 30)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        s->resize(size);
        EXPECT_EQ(s->control(QStringLiteral("Picture1"))->y(), 0);
        for (const Control& c : s->controls())
            EXPECT_GE(c.widget()->mapTo(s, QPoint(0, 0)).y(), 0) << c.name.toStdString();
        // At a height of 200 the store button cannot fit: it ends at 3120 + 375 = 3495 twips, or
        // 233 pixels. Command3 is left out of the list below because it ends at 449 pixels, past
        // even the 400.
        if (size.height() < 400) continue;
        for (QWidget* w :
             {static_cast<QWidget*>(s->backButton()), static_cast<QWidget*>(s->nameBox()),
              static_cast<QWidget*>(s->storeButton())}) {
            const QRect r(w->mapTo(s, QPoint(0, 0)), w->size());
            EXPECT_TRUE(s->rect().contains(r)) << w->objectName().toStdString();
        }
    }
}

// At the size of the first start's frame and at twice its width every control is
// wholly on view, and no box or button covers another.
TEST_F(EntryScreen, NothingIsCutOffOrOverlapsAtTheStartingSizeAndTwiceItsWidth) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    const QSize start = s->size();
    // The screen fills the frame's MDI area, so its own size is the size a user meets at the
    // start.
    ASSERT_EQ(start, ADR_MAIN_FORM()->mdiArea()->viewport()->size());
    for (const QSize size : {start, QSize(start.width() * 2, start.height())}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        s->resize(size);
        std::vector<std::pair<QString, QRect>> solid;
        for (const Control& c : s->controls()) {
            // The panel encloses the other controls and is slightly wider than the screen, so it
            // would fail both checks by design.
            if (c.name == QLatin1String("Picture1")) continue;
            const QRect r(c.widget()->mapTo(s, QPoint(0, 0)), c.widget()->size());
            EXPECT_TRUE(s->rect().contains(r)) << c.name.toStdString();
            // Labels may touch the boxes beside them: Label1 reaches 15 twips into Text1.
            if (c.kind != ControlKind::Label) solid.emplace_back(c.name, r);
        }
        // j starts after i, so a pair is compared once and no control is compared with itself.
        for (size_t i = 0; i < solid.size(); ++i)
            for (size_t j = i + 1; j < solid.size(); ++j)
                EXPECT_FALSE(solid[i].second.intersects(solid[j].second))
                    << solid[i].first.toStdString() << " / " << solid[j].first.toStdString();
    }
}

TEST_F(EntryScreen, ColoursComeFromTheColourTable) {
    struct Case {
        const char* what;
        // Colours are kept as decimal texts, with nullopt for an entry that was not loaded. The
        // screen reads entry 0 for its background, 1 for the guidance labels, 4 for the boxes'
        // background and 5 for their text.
        std::array<std::optional<QString>, COLOR_ROLES> table;
        QColor screen, guidance, inputBack, inputText;
    };
    const auto text = [](const char* t) { return std::optional<QString>(QString::fromLatin1(t)); };
    const QColor black(0, 0, 0);
    // Red is the lowest byte of a number: 1193046 is 0x123456 and gives red 0x56, green 0x34, blue
    // 0x12. In the second case the entries this screen does not use hold 7, a colour expected
    // nowhere, so reading a wrong entry shows. Texts that are not numbers and missing entries give
    // black.
    const Case cases[] = {
        {"starting colours",
         {text("0"), text("65535"), text("0"), text("16776960"), text("0"), text("16777215"),
          text("0"), text("16777215"), text("65280"), text("255")},
         black,
         QColor(255, 255, 0),
         black,
         QColor(255, 255, 255)},
        {"one colour per role",
         {text("1193046"), text("255"), text("7"), text("7"), text("16711680"), text("65280"),
          text("7"), text("7"), text("7"), text("7")},
         QColor(0x56, 0x34, 0x12),
         QColor(255, 0, 0),
         QColor(0, 0, 255),
         QColor(0, 255, 0)},
        {"not numbers and never loaded",
         {text("abc"), text(""), text("0"), text("0"), std::nullopt, text("x1"), text("0"),
          text("0"), text("0"), text("0")},
         black,
         black,
         black,
         black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the screen opens, because the expected colours are those taken from the table
        // on opening.
        COLOR_TABLE = c.table;
        AdrMent* s = openEntry(QString());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->palette().color(QPalette::Window), c.screen);
        EXPECT_EQ(s->control("Picture1")->palette().color(QPalette::Window), c.screen);
        for (const char* label : {"Label1", "Label2", "Label3"}) {
            EXPECT_EQ(s->control(label)->palette().color(QPalette::Window), c.screen) << label;
            EXPECT_EQ(s->control(label)->palette().color(QPalette::WindowText), c.guidance)
                << label;
        }
        for (const char* box : {"Text1", "Text2", "Text3"}) {
            EXPECT_EQ(s->control(box)->palette().color(QPalette::Base), c.inputBack) << box;
            EXPECT_EQ(s->control(box)->palette().color(QPalette::Text), c.inputText) << box;
            // Its frame is drawn in the system colour, visible on any panel.
            EXPECT_EQ(s->control(box)->palette().color(QPalette::Window),
                      QApplication::palette().color(QPalette::Window))
                << box;
        }
        // The buttons keep the application's own colours whatever the table says.
        for (const char* button : {"Command1", "Command2", "Command3"}) {
            const QPalette& p = s->control(button)->palette();
            EXPECT_EQ(p.color(QPalette::Button), QApplication::palette().color(QPalette::Button));
            EXPECT_EQ(p.color(QPalette::Window), QApplication::palette().color(QPalette::Window));
        }
        pressBack(s);
    }
}

TEST_F(EntryScreen, LoadShowsTheSelectedEntryAsStored) {
    addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03-1234"), QStringLiteral("東京\r\n 1丁目 "));
    addPerson(QStringLiteral("O'Brien"), QStringLiteral("o@example.com"), QStringLiteral("a|b"));
    addPerson(QStringLiteral("ア"), QStringLiteral("p"), QStringLiteral("m"));
    // Leaves phone and memo Null, which the boxes must show as empty texts.
    sql(QStringLiteral("INSERT INTO 個人2 (名前) VALUES ('ﾇﾙ')"));
    // The name box shows the selected name with its outer spaces trimmed, not the stored one:
    // selecting "ｱ" finds the row "ア" yet shows "ｱ". The match is on the whole name, so "ﾀﾅ" does
    // not find "ﾀﾅｶ" and opens with empty phone and memo.
    const struct {
        const char* selected;
        const char* name;
        const char* phone;
        const char* memo;  // as the box shows it
    } cases[] = {
        {"ﾀﾅｶ", "ﾀﾅｶ", "03-1234", "東京\n 1丁目 "},
        {"  ﾀﾅｶ  ", "ﾀﾅｶ", "03-1234", "東京\n 1丁目 "},
        {"O'Brien", "O'Brien", "o@example.com", "a|b"},
        {"ｱ", "ｱ", "p", "m"},  // the name order does not tell the two apart
        {"ﾀﾅ", "ﾀﾅ", "", ""},
        {"", "", "", ""},
        {"ﾇﾙ", "ﾇﾙ", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        AdrMent* s = openEntry(QString::fromUtf8(c.selected));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->nameBox()->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(s->phoneBox()->text(), QString::fromUtf8(c.phone));
        EXPECT_EQ(s->memoBox()->toPlainText(), QString::fromUtf8(c.memo));
        pressBack(s);
    }
    // Checked once after the loop: a name that is not in the table, or an empty one, opens the
    // screen without a message.
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
}

TEST_F(EntryScreen, AnUnreadableTableIsReportedAndTheScreenOpensEmpty) {
    // The table goes while the list is already on view, so the failure comes from the entry
    // screen's own read.
    sql(QStringLiteral("DROP TABLE 個人2"));
    AdrMent* s = openEntry(QStringLiteral("ﾍﾙﾌﾟ"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(
        messages.shown[0].text.startsWith(QStringLiteral("ADO_個人.MDBから読み込めませんでした（")))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("個人2")))
        << messages.shown[0].text.toStdString();
    // The name comes from the selection and not from the table, so it is there although the read
    // failed.
    EXPECT_EQ(s->nameBox()->text(), QStringLiteral("ﾍﾙﾌﾟ"));
    EXPECT_EQ(s->phoneBox()->text(), QString());
    EXPECT_EQ(s->memoBox()->toPlainText(), QString());
    // Storing now would blank the entry that could not be read.
    EXPECT_FALSE(s->storeButton()->isEnabled());
    EXPECT_FALSE(s->deleteButton()->isEnabled());
    // Going back writes nothing, so it stays possible.
    EXPECT_TRUE(s->backButton()->isEnabled());
}

TEST_F(EntryScreen, ShiftRightClickShowsTheHelpOfTheControl) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    const struct {
        const char* control;
        const char* text;
        const char* title;
    } cases[] = {
        {"Text1", "並べ替えの対象となるため､ひらがな又はｶﾀｶﾅ又はｱﾙﾌｧﾍﾞｯﾄで入力して下さい",
         "名前入力"},
        {"Command2",
         "入力項目名が存在しない時に新規登録して前画面に移ります\r\n"
         "入力項目名が既存である時に変更登録して前画面に移ります",
         "登録ﾎﾞﾀﾝ"},
        {"Label2", "ﾃﾞｰﾀの登録/変更/削除を行います", "ﾒﾝﾃﾅﾝｽ画面"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // The help of the previous control would otherwise count towards the single message
        // expected below.
        messages.clear();
        QWidget* w = s->control(QString::fromLatin1(c.control));
        // A right click without Shift comes first and must show nothing, so the one message
        // counted afterwards belongs to the Shift click.
        QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
        EXPECT_TRUE(messages.shown.empty());
        QTest::mouseClick(w, Qt::RightButton, Qt::ShiftModifier, QPoint(3, 3));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(messages.shown[0].title, QString::fromUtf8(c.title));
    }
}

}  // namespace
}  // namespace adr::test
