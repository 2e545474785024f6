#include <QLabel>
#include <QScrollBar>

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
        EXPECT_STREQ(c.widget()->metaObject()->className(), e.className);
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
    EXPECT_TRUE(nameBox(s)->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(phoneBox(s)->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(memoBox(s)->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(memoBox(s)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(memoBox(s)->verticalScrollBar()->isVisible());
}

TEST_F(EntryScreen, NameBoxHasTheFocusFirstAndTabFollowsTheFocusOrder) {
    AdrMent* s = openEntry(QStringLiteral("ﾍﾙﾌﾟ"));
    ASSERT_NE(s, nullptr);
    ADR_MAIN_FORM()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ADR_MAIN_FORM()));
    EXPECT_EQ(QApplication::focusWidget(), nameBox(s));
    // The whole name is selected, so typing replaces it.
    EXPECT_EQ(nameBox(s)->selectedText(), QStringLiteral("ﾍﾙﾌﾟ"));
    const char* order[] = {"Text2", "Text3", "Command1", "Command2", "Command3", "Text1"};
    for (const char* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
}

}  // namespace
}  // namespace adr::test
