/*
 * Sends mouse gestures to the controls of screens and checks the help message each one brings:
 * Shift with the right button shows it, other gestures do not. The fixture's press() delivers a
 * click through the window, checkMatrix() runs the whole table of gestures over one widget, and
 * the texts are read from the recorded messages. Some tests use the program's real colour screen,
 * others a small screen built here under a real screen's name, so that it gets that screen's
 * entries. The record of messages grows until it is cleared, so it is cleared before a gesture
 * whose messages are counted.
 */
#include "ui/help.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "app/screens.h"
#include "fixtures.h"
#include "screens/colour/adr_colr.h"
#include "store/colors.h"
#include "ui/child_screen.h"
#include "ui/text_boxes.h"
#include "ui/twips.h"

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace adr::test {
namespace {

// A screen of the given name with a panel, a text box, a button and a label,
// built as the real screens are.
class HelpScreen : public ChildScreen {
  public:
    explicit HelpScreen(const QString& name) : ChildScreen(name) {
        auto* panel = new QFrame(this);
        controls_.add(panel, QStringLiteral("Picture1"), ControlKind::PictureBox);
        // The panel starts 600 twips down, 40 pixels at 96 dpi. That leaves a band of the bare
        // screen above it, where the tests press at (10, 10).
        setTwipsGeometry(panel, 0, 600, 6000, 3000);
        auto* text = new TextBox(panel);
        text->setText(QStringLiteral("あいう"));
        // The name given here is the one control() finds the widget by, and the tests look up its
        // help entry under the same name.
        controls_.add(text, QStringLiteral("Text1"), ControlKind::TextBox);
        setTwipsGeometry(text, 300, 300, 3000, 375);
        auto* button = new QPushButton(QStringLiteral("登録"), panel);
        controls_.add(button, QStringLiteral("Command2"), ControlKind::CommandButton);
        setTwipsGeometry(button, 300, 1200, 1215, 495);
        auto* label = new QLabel(QStringLiteral("名前"), panel);
        controls_.add(label, QStringLiteral("Label1"), ControlKind::Label);
        setTwipsGeometry(label, 300, 2000, 1000, 375);
        // Called last, when all controls exist and are registered.
        installContextHelp(*this);
        resize(toPixels(6000), toPixels(4000));
    }
};

// Counts every popup (a text box's edit menu) as it is shown, and closes it.
// Counted at the show itself: a menu may close again by itself on the release.
class PopupCloser : public QObject {
  public:
    // A filter on the application sees the events of every widget, so menus that are created later
    // are caught too.
    PopupCloser() { QApplication::instance()->installEventFilter(this); }
    ~PopupCloser() override { QApplication::instance()->removeEventFilter(this); }
    int opened = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && w && w->isWindow() && w->windowType() == Qt::Popup) {
            ++opened;
            // The close waits for the next turn of the event loop, because the widget is still in
            // the middle of being shown. With the widget as context, the timer is dropped if the
            // menu is deleted first.
            QTimer::singleShot(0, w, &QWidget::close);
        }
        // The event is never swallowed: the menu opens and closes as it would without the filter.
        return false;
    }
};

// A button with the modifiers held during the press, and whether help must appear for it.
struct Gesture {
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    bool shows;
};

// The rows around the first one differ from it in the button or the modifiers. They show that an
// additional Ctrl or Alt, or a missing Shift, is enough to bring no help.
const Gesture kGestures[] = {
    {"Shift + right", Qt::RightButton, Qt::ShiftModifier, true},
    {"Shift + left", Qt::LeftButton, Qt::ShiftModifier, false},
    {"right alone", Qt::RightButton, Qt::NoModifier, false},
    {"Shift + Ctrl + right", Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, false},
    {"Shift + Alt + right", Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, false},
    {"Ctrl + right", Qt::RightButton, Qt::ControlModifier, false},
    {"Shift + middle", Qt::MiddleButton, Qt::ShiftModifier, false},
    {"middle alone", Qt::MiddleButton, Qt::NoModifier, false},
};

class ContextHelp : public ProgramTest {
  protected:
    // Presses over the widget through its window, as a real click arrives (the
    // context menu event included), and lets go away from it so no button is clicked.
    static void press(QWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      QPoint at = QPoint()) {
        QWidget* top = w->window();
        // The position is in the widget's own pixels. QPoint(0, 0) counts as null and means the
        // centre, so the top left corner itself cannot be asked for. The press reaches whatever
        // lies on top at that spot, which may be a child of the widget.
        const QPoint pos = w->mapTo(top, at.isNull() ? w->rect().center() : at);
        QTest::mousePress(top->windowHandle(), button, modifiers, pos);
        QTest::mouseRelease(top->windowHandle(), button, modifiers, QPoint(0, 0));
        QApplication::processEvents();
    }

    // Runs every gesture over the widget: only Shift + right shows `expected`, once.
    void checkMatrix(QWidget* w, const QString& expectedText, const QString& expectedTitle,
                     QPoint at = QPoint()) {
        // An ASSERT leaves only this helper. The calling test goes on with its next target.
        ASSERT_NE(w, nullptr);
        for (const Gesture& g : kGestures) {
            SCOPED_TRACE(g.name);
            messages.clear();
            press(w, g.button, g.modifiers, at);
            if (!g.shows) {
                EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('|').toStdString();
                continue;
            }
            // Must be an ASSERT, since the lines below read the first message, which is not there
            // when none was shown.
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, expectedText);
            EXPECT_EQ(messages.shown[0].title, expectedTitle);
            EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
        }
    }

    // The text as the message box shows it: a second line is joined by CR LF, and an entry without
    // one gets no trailing line break.
    static QString textOf(const HelpEntry* e) {
        return e->second.isEmpty() ? e->first : e->first + QStringLiteral("\r\n") + e->second;
    }

    // Starts the program and opens the colour screen, then drops the messages recorded so far so
    // that they are not counted as help. Returns null when the active window is not that screen,
    // so callers check the result first.
    AdrColr* openColour() {
        startProgram();
        SHOW_ADR_COLR();
        QApplication::processEvents();
        messages.clear();
        QMdiSubWindow* sub = ADR_MAIN_FORM()->mdiArea()->activeSubWindow();
        return sub ? qobject_cast<AdrColr*>(sub->widget()) : nullptr;
    }

    // Present in every test of the fixture, because the matrix includes a plain right click. A
    // menu left open by it would get in the way of the next press.
    PopupCloser popups;
};

TEST_F(ContextHelp, OneEntryOfEachScreenWordForWord) {
    const HelpEntry* list = helpEntry(QStringLiteral("ADR_LIST"), QStringLiteral("Text1"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->first, QStringLiteral("抽出表示対象となる語句を入力します"));
    EXPECT_EQ(list->second, QStringLiteral("何も入力がない時は全てのﾃﾞｰﾀが対象となります"));
    EXPECT_EQ(list->title, QStringLiteral("語句抽出入力"));

    const HelpEntry* entry = helpEntry(QStringLiteral("ADR_MENT"), QStringLiteral("Text1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(
        entry->first,
        QStringLiteral("並べ替えの対象となるため､ひらがな又はｶﾀｶﾅ又はｱﾙﾌｧﾍﾞｯﾄで入力して下さい"));
    EXPECT_TRUE(entry->second.isEmpty());
    EXPECT_EQ(entry->title, QStringLiteral("名前入力"));

    const HelpEntry* swatch = helpEntry(QStringLiteral("ADR_COLR"), QStringLiteral("Label1"));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->first, QStringLiteral("左のｵﾌﾟｼｮﾝで選択した配色を設定します"));
    EXPECT_TRUE(swatch->second.isEmpty());
    EXPECT_EQ(swatch->title, QStringLiteral("配色設定ﾗﾍﾞﾙ"));

    // The frame and controls that have no help get none.
    EXPECT_EQ(helpEntry(QStringLiteral("ADR_MAIN"), QString()), nullptr);
    // The lookup does not fall back to the screen's own entry: ADR_LIST has one, yet these
    // controls give null.
    EXPECT_EQ(helpEntry(QStringLiteral("ADR_LIST"), QStringLiteral("Timer2")), nullptr);
    EXPECT_EQ(helpEntry(QStringLiteral("ADR_LIST"), QStringLiteral("Adodc1")), nullptr);
}

TEST_F(ContextHelp, MatrixOnTheColourScreen) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    // A control by name and index, with the message expected for it. A target without a position
    // is pressed at its centre.
    struct Target {
        const char* control;
        int index;
        const char* text;
        const char* title;
        QPoint at = {};
    };
    const Target targets[] = {
        // A bare spot of the panel, left of the hint label.
        {"Picture1",
         -1,
         "各画面ｺﾝﾄﾛｰﾙの配色設定を行います",
         "配色画面",
         {toPixels(3600), toPixels(2300)}},
        {"Label3", -1, "各画面ｺﾝﾄﾛｰﾙの配色設定を行います", "配色画面"},
        {"Label4", -1, "各画面ｺﾝﾄﾛｰﾙの配色設定を行います", "配色画面"},
        {"Option1", 2, "配色を設定したい画面のｺﾝﾄﾛｰﾙを選択します", "配色選択ｵﾌﾟｼｮﾝ"},
        {"Label2", 2, "配色を設定したい画面のｺﾝﾄﾛｰﾙを選択します", "配色選択ｵﾌﾟｼｮﾝ"},
        {"Label1", 17, "左のｵﾌﾟｼｮﾝで選択した配色を設定します", "配色設定ﾗﾍﾞﾙ"},
        {"Command1", -1, "何もしないで前画面に戻ります", "戻るﾎﾞﾀﾝ"},
        {"Command2", -1, "設定を登録して前画面に戻ります", "登録ﾎﾞﾀﾝ"},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(QStringLiteral("%1(%2)")
                         .arg(QString::fromLatin1(t.control))
                         .arg(t.index)
                         .toStdString());
        checkMatrix(s->control(QString::fromLatin1(t.control), t.index), QString::fromUtf8(t.text),
                    QString::fromUtf8(t.title), t.at);
    }
    // No gesture clicked a button: the screen is still open and nothing was picked.
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget(), s);
    // Option 2 and its label were pressed too, and the selection has not moved from the first
    // role.
    EXPECT_EQ(s->currentRole(), 0);
}

TEST_F(ContextHelp, MatrixOnTheBareColourScreen) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    // A tall frame leaves a band of the screen itself above its panel.
    ADR_MAIN_FORM()->resize(ADR_MAIN_FORM()->width(), toPixels(12000));
    QApplication::processEvents();
    const int panelTop = s->control(QStringLiteral("Picture1"))->y();
    // The press goes to half this height. With a top of 5 it lands at y = 2, inside the band and
    // clear of the panel.
    ASSERT_GT(panelTop, 4);
    checkMatrix(s, QStringLiteral("各画面ｺﾝﾄﾛｰﾙの配色設定を行います"), QStringLiteral("配色画面"),
                QPoint(s->width() / 2, panelTop / 2));
}

TEST_F(ContextHelp, EverySwatchAndEveryRoleShareTheirEntry) {
    AdrColr* s = openColour();
    ASSERT_NE(s, nullptr);
    // The swatches carry the indexes 2 to 49. Each is pressed on its own, so one that is missing
    // from the shared entry is named by the trace.
    for (int k = 2; k <= 49; ++k) {
        SCOPED_TRACE(k);
        messages.clear();
        press(s->control(QStringLiteral("Label1"), k), Qt::RightButton, Qt::ShiftModifier);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("左のｵﾌﾟｼｮﾝで選択した配色を設定します"));
        EXPECT_EQ(messages.shown[0].title, QStringLiteral("配色設定ﾗﾍﾞﾙ"));
    }
    for (int i = 0; i < AdrColr::SHOWN_ROLES; ++i) {
        SCOPED_TRACE(i);
        // The option and the label beside it are separate widgets and must both lead to the same
        // entry.
        for (const char* control : {"Option1", "Label2"}) {
            messages.clear();
            press(s->control(QString::fromLatin1(control), i), Qt::RightButton, Qt::ShiftModifier);
            ASSERT_EQ(messages.shown.size(), 1u) << control;
            EXPECT_EQ(messages.shown[0].text,
                      QStringLiteral("配色を設定したい画面のｺﾝﾄﾛｰﾙを選択します"));
            EXPECT_EQ(messages.shown[0].title, QStringLiteral("配色選択ｵﾌﾟｼｮﾝ"));
        }
    }
    // The help gesture picks nothing.
    for (int i = 0; i < AdrColr::ROLES; ++i) EXPECT_EQ(s->sampleColour(i), colorNumber(i));
    EXPECT_EQ(s->currentRole(), 0);
}

TEST_F(ContextHelp, MatrixOnAScreenBuiltHere) {
    HelpScreen screen(QStringLiteral("ADR_MENT"));
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    checkMatrix(
        screen.control(QStringLiteral("Text1")),
        QStringLiteral("並べ替えの対象となるため､ひらがな又はｶﾀｶﾅ又はｱﾙﾌｧﾍﾞｯﾄで入力して下さい"),
        QStringLiteral("名前入力"));
    // Label1 brings the same text as the panel and the bare screen below: the help of the screen
    // as a whole.
    checkMatrix(screen.control(QStringLiteral("Label1")),
                QStringLiteral("ﾃﾞｰﾀの登録/変更/削除を行います"), QStringLiteral("ﾒﾝﾃﾅﾝｽ画面"));
    checkMatrix(screen.control(QStringLiteral("Picture1")),
                QStringLiteral("ﾃﾞｰﾀの登録/変更/削除を行います"), QStringLiteral("ﾒﾝﾃﾅﾝｽ画面"));
    checkMatrix(&screen, QStringLiteral("ﾃﾞｰﾀの登録/変更/削除を行います"),
                QStringLiteral("ﾒﾝﾃﾅﾝｽ画面"), QPoint(10, 10));
    // The expected text is taken from the table here, so this checks that the click shows the
    // entry. Its wording is checked in the test of the two-line entries.
    const HelpEntry* store = helpEntry(QStringLiteral("ADR_MENT"), QStringLiteral("Command2"));
    ASSERT_NE(store, nullptr);
    checkMatrix(screen.control(QStringLiteral("Command2")), textOf(store),
                QStringLiteral("登録ﾎﾞﾀﾝ"));
}

TEST_F(ContextHelp, TwoLineEntriesAreJoinedByCarriageReturnAndLineFeed) {
    HelpScreen screen(QStringLiteral("ADR_LIST"));
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    struct Case {
        QWidget* widget;
        QPoint at;
        const char* text;
        const char* title;
    };
    // Command2 here brings the text about the colour screen, while under ADR_MENT the same name is
    // the store button. Entries belong to a screen and a control together.
    const Case cases[] = {
        {screen.control(QStringLiteral("Text1")),
         {},
         "抽出表示対象となる語句を入力します\r\n何も入力がない時は全てのﾃﾞｰﾀが対象となります",
         "語句抽出入力"},
        {&screen,
         {10, 10},
         "個人情報の一覧表示/"
         "選択を行います\r\n終了する時はｳｨﾝﾄﾞｳ右上の×(ｺﾝﾄﾛｰﾙﾎﾞｯｸｽ)をｸﾘｯｸして下さい",
         "個人情報一覧画面"},
        {screen.control(QStringLiteral("Command2")), {}, "配色設定画面に移ります", "配色ﾎﾞﾀﾝ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        messages.clear();
        press(c.widget, Qt::RightButton, Qt::ShiftModifier, c.at);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(messages.shown[0].title, QString::fromUtf8(c.title));
    }
    const HelpEntry* store = helpEntry(QStringLiteral("ADR_MENT"), QStringLiteral("Command2"));
    ASSERT_NE(store, nullptr);
    // Ties textOf(), which the matrix above relies on, to the full wording with its line break.
    EXPECT_EQ(textOf(store),
              QStringLiteral("入力項目名が存在しない時に新規登録して前画面に移ります\r\n"
                             "入力項目名が既存である時に変更登録して前画面に移ります"));
}

TEST_F(ContextHelp, TheHelpGestureOpensNoEditMenuOnATextBox) {
    HelpScreen screen(QStringLiteral("ADR_MENT"));
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QWidget* text = screen.control(QStringLiteral("Text1"));
    press(text, Qt::RightButton, Qt::ShiftModifier);
    // Gives a menu that opens late the time to appear. Without the wait, a count of zero would
    // prove little.
    QTest::qWait(30);
    EXPECT_EQ(popups.opened, 0);
    EXPECT_EQ(messages.shown.size(), 1u);
    // A plain right click still opens the box's own menu.
    press(text, Qt::RightButton, Qt::NoModifier);
    QTest::qWait(30);
    EXPECT_EQ(popups.opened, 1);
    // The messages were not cleared in between, so the one counted is still that of the help
    // gesture and the plain click added none.
    EXPECT_EQ(messages.shown.size(), 1u);
}

}  // namespace
}  // namespace adr::test
