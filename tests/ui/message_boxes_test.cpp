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
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (shown) {
            for (QAbstractButton* b : box->buttons()) *shown << b->text();
            shown->sort();
        }
        answer(*box);
    });
    return messageBoxes().choose(
        QStringLiteral("取り込みますか"), QStringLiteral("個人情報"),
        {QStringLiteral("追加のみ"), QStringLiteral("追加と上書き"), QStringLiteral("キャンセル")});
}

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
    EXPECT_EQ(shown, (QStringList{QStringLiteral("キャンセル"), QStringLiteral("追加と上書き"),
                                  QStringLiteral("追加のみ")}));
    EXPECT_EQ(chooseAnswering(
                  [](QMessageBox& box) { buttonNamed(box, QStringLiteral("追加のみ"))->click(); }),
              0);
}

TEST(MessageBoxes, EscapeAndEnterGiveTheLastAndTheFirst) {
    EXPECT_EQ(chooseAnswering([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }), 2);
    EXPECT_EQ(chooseAnswering([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }), 0);
}

}  // namespace
}  // namespace adr
