/*
 * Opens real modal boxes through messageBoxes() and answers them without a user. Since show() and
 * choose() block until the box closes, a test queues a timer callback first; it fires inside the
 * box's own event loop, finds the box as the active modal widget, inspects it and answers it. The
 * callback has to end by answering, or the call does not return. The placement of a box is tested
 * apart from this, as plain arithmetic in centredBoxGeometry.
 */
#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace adr {
namespace {

// Answers the box once it is open, the way the user would.
int chooseAnswering(const std::function<void(QMessageBox&)>& answer, QStringList* shown = nullptr) {
    // A timer of 0 waits for the next running event loop, which is the one choose() starts. The
    // references it captures are still alive then, because this function has not yet returned.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (shown) {
            for (QAbstractButton* b : box->buttons()) *shown << b->text();
            // The order of buttons in a box depends on the platform's style, so the texts are
            // sorted before they are compared.
            shown->sort();
        }
        answer(*box);
    });
    return messageBoxes().choose(
        QStringLiteral("取り込みますか"), QStringLiteral("個人情報"),
        {QStringLiteral("追加のみ"), QStringLiteral("追加と上書き"), QStringLiteral("キャンセル")});
}

// Gives null when no button has exactly this text; the callers click the result at once, so they
// have to pass one of the texts given to choose().
QAbstractButton* buttonNamed(QMessageBox& box, const QString& text) {
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text) return b;
    return nullptr;
}

TEST(MessageBoxes, AChoiceGivesTheIndexOfTheButtonClicked) {
    QStringList shown;
    EXPECT_EQ(
        chooseAnswering(
            [](QMessageBox& box) { buttonNamed(box, QStringLiteral("追加と上書き"))->click(); },
            &shown),
        1);
    // Sorting goes by character code: キ comes before 追, and と before の. The index returned follows
    // the order given to choose() instead, where this button is number 1.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("キャンセル"), QStringLiteral("追加と上書き"),
                                  QStringLiteral("追加のみ")}));
    EXPECT_EQ(chooseAnswering(
                  [](QMessageBox& box) { buttonNamed(box, QStringLiteral("追加のみ"))->click(); }),
              0);
}

TEST(MessageBoxes, EscapeAndEnterGiveTheLastAndTheFirst) {
    // Escape answers with the last button, here the cancelling one at index 2, and Return with the
    // first at index 0.
    EXPECT_EQ(chooseAnswering([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }), 2);
    EXPECT_EQ(chooseAnswering([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }), 0);
}

// The box's outer frame is centred on the owner's outer frame; its client area
// lies inside its own margins. Under X a title bar of 20 and borders of 1 are usual.
TEST(MessageBoxes, ABoxIsCentredFrameOnFrameAndKeptOnTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    // In the second case the outer frame is 232 by 99, the box plus its margins. Its left edge is
    // 80 + (533 - 232) / 2 = 230 and its top 60 + (400 - 99) / 2 = 210, rounded down; adding the
    // margins 1 and 20 gives the client corner (231, 230). The last two cases are pushed back
    // until the outer frame touches the screen's edges.
    const struct {
        const char* what;
        QRect owner;
        QSize box;
        QMargins margins;
        QRect expected;  // the client rectangle
    } cases[] = {
        {"no frame", QRect(100, 100, 600, 400), QSize(200, 100), QMargins(),
         QRect(300, 250, 200, 100)},
        {"title bar and borders", QRect(80, 60, 533, 400), QSize(230, 78), QMargins(1, 20, 1, 1),
         QRect(231, 230, 230, 78)},
        {"past the right and lower edges", QRect(1100, 950, 400, 300), QSize(230, 78),
         QMargins(1, 20, 1, 1), QRect(1280 - 231, 1024 - 79, 230, 78)},
        {"past the left and upper edges", QRect(-300, -200, 400, 300), QSize(230, 78),
         QMargins(1, 20, 1, 1), QRect(1, 20, 230, 78)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect client = centredBoxGeometry(c.owner, c.box, c.margins, screen);
        EXPECT_EQ(client, c.expected);
        const QRect outer = client.marginsAdded(c.margins);
        // Centring can be expected only of an owner wholly on the screen, since otherwise keeping
        // the box visible takes precedence. One pixel is allowed because odd sizes have no exact
        // centre in whole pixels.
        if (screen.contains(c.owner)) {
            EXPECT_LE((outer.center() - c.owner.center()).manhattanLength(), 1);
        }
        EXPECT_TRUE(screen.contains(outer));
    }
}

// A dialog whose title bar offers only a close button: no minimise, no maximise.
TEST(MessageBoxes, BoxesAreDialogsWithACloseButtonOnly) {
    Qt::WindowFlags seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Read while the box is open, because the test has no access to it once show() returns.
        seen = box->windowFlags();
        box->button(QMessageBox::Ok)->click();
    });
    messageBoxes().show(QStringLiteral("名前がありません"), QStringLiteral("個人情報"),
                        MsgButtons::Ok);
    // The window type is a field of several bits, and Qt::Dialog includes the bit of Qt::Window,
    // so the masked value is compared as a whole; testing single bits would accept other types.
    EXPECT_EQ(seen & Qt::WindowType_Mask, Qt::Dialog) << std::hex << seen.toInt();
    EXPECT_TRUE(seen & Qt::CustomizeWindowHint);
    EXPECT_TRUE(seen & Qt::WindowTitleHint);
    EXPECT_TRUE(seen & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(seen & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(seen & Qt::WindowMaximizeButtonHint);
}

// Minimised by a window manager that offers it the button anyway, the box comes
// back on view: the program waits for its answer.
TEST(MessageBoxes, AMinimisedBoxComesBack) {
    bool minimised = false, back = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->setWindowState(Qt::WindowMinimized);
        // Read at once, to show that the box really was minimised before anything restored it.
        minimised = box->isMinimized();
        // The delay lets the event loop handle the state change before the box is looked at again.
        // Passing the box as context drops the callback if the box is destroyed first.
        QTimer::singleShot(50, box, [&, box] {
            back = !box->isMinimized() && box->isVisible();
            box->button(QMessageBox::Ok)->click();
        });
    });
    messageBoxes().show(QStringLiteral("名前がありません"), QStringLiteral("個人情報"),
                        MsgButtons::Ok);
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(back);
}

}  // namespace
}  // namespace adr
