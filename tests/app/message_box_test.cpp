#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/messages.h"
#include "fixtures.h"
#include "screens/entry/adr_ment.h"
#include "ui/message_boxes.h"

namespace adr::test {
namespace {

// What a real box looked like while it was open.
struct SeenBox {
    QString title, text;
    QWidget* parent = nullptr;
    bool modal = false;
    QRect geometry;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers every real box with OK as soon as it is open, noting how it looked.
class BoxWatcher {
  public:
    BoxWatcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    std::vector<SeenBox> seen;

  private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        seen.push_back({box->windowTitle(), box->text(), box->parentWidget(), box->isModal(),
                        box->frameGeometry(), box->icon()});
        box->button(QMessageBox::Ok)->click();
    }
    QTimer timer_;
};

class MessageBoxes : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startProgram();
        ASSERT_NE(ADR_MAIN_FORM(), nullptr);
        QApplication::processEvents();
        // The program's own boxes from here on.
        setMessageService(nullptr);
    }
};

// Delete on a name not stored: the question, then "名前がありません" the moment the
// question has closed. Both open over the frame, whatever window is active.
TEST_F(MessageBoxes, OneBoxAfterAnotherOpensOverTheFrameCentredAndTitledWhole) {
    AdrMain* frame = ADR_MAIN_FORM();
    SELECTED_NAME = QStringLiteral("ﾅｲﾋﾄ");
    SHOW_ADR_MENT();
    QApplication::processEvents();
    AdrMent* entry = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* e = qobject_cast<AdrMent*>(w)) entry = e;
    ASSERT_NE(entry, nullptr);

    // Another program's window has the focus when the user comes back with a click.
    QWidget other;
    other.setGeometry(700, 500, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    BoxWatcher watcher;
    entry->deleteButton()->click();
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen[0].text, QStringLiteral("削除してよろしいですか?"));
    EXPECT_EQ(watcher.seen[1].text, QStringLiteral("名前がありません"));
    const QPoint centre = frame->frameGeometry().center();
    for (const SeenBox& b : watcher.seen) {
        SCOPED_TRACE(b.text.toStdString());
        EXPECT_EQ(b.parent, frame);
        EXPECT_TRUE(b.modal);
        EXPECT_EQ(b.title, APP_TITLE());
        EXPECT_LE((b.geometry.center() - centre).manhattanLength(), 4)
            << b.geometry.center().x() << "," << b.geometry.center().y();
        EXPECT_GE(b.geometry.width(), messageBoxMinimumWidth(b.title));
        // No box of the program asks for an icon.
        EXPECT_EQ(b.icon, QMessageBox::NoIcon);
    }
}

// Boxes of several heights and widths, over a frame moved and resized: each is
// centred on the frame once its size is final.
TEST_F(MessageBoxes, EveryBoxIsCentredOnTheFrame) {
    AdrMain* frame = ADR_MAIN_FORM();
    const QString lines = QStringLiteral("一行\r\n").repeated(12) + QStringLiteral("最後の行");
    const QString wide = QString(30, u'長');
    // Inside the screen, so that no box needs moving onto it.
    for (const QRect place : {QRect(40, 30, 533, 400), QRect(100, 50, 640, 480)}) {
        frame->setGeometry(place);
        QApplication::processEvents();
        for (const QString& text : {QStringLiteral("短"), lines, wide}) {
            SCOPED_TRACE(text.left(8).toStdString());
            BoxWatcher watcher;
            MSG(text);
            ASSERT_EQ(watcher.seen.size(), 1u);
            const QPoint off = watcher.seen[0].geometry.center() - frame->frameGeometry().center();
            EXPECT_LE(off.manhattanLength(), 1) << off.x() << "," << off.y();
        }
    }
}

TEST_F(MessageBoxes, BoxesAreWideEnoughForTheirTitleWithRoomForTheTitleBarsButtons) {
    const QFontMetrics plain(QApplication::font());
    for (const QString& title : {APP_TITLE(), QStringLiteral("名前検索の使い方について")}) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_GT(messageBoxMinimumWidth(title), plain.horizontalAdvance(title) + 100);
        BoxWatcher watcher;
        MSG_TITLED(QStringLiteral("短"), title);
        ASSERT_EQ(watcher.seen.size(), 1u);
        EXPECT_GE(watcher.seen[0].geometry.width(), messageBoxMinimumWidth(title));
    }
}

}  // namespace
}  // namespace adr::test
