/*
 * Edits three boxes of an opened entry, presses Back and checks that nothing of it survives: not
 * in the database, the list screen or the jump globals.
 */
#include <QAbstractItemView>

#include "entry_fixture.h"

namespace adr::test {
namespace {

using EntryBack = EntryTest;

// The texts of every box of the list screen, by name.
QStringList listTexts() {
    // Pairing each text with its box's name makes a failure readable and also reveals a text that
    // moved from one box to another.
    QStringList out;
    for (const QLineEdit* box : ADR_LIST_FORM()->findChildren<QLineEdit*>())
        out << box->objectName() + u'=' + box->text();
    return out;
}

TEST_F(EntryBack, BackDiscardsTheEditsAndLeavesTheListAsItWas) {
    // Both snapshots are taken before the entry opens, so they also catch a change made by opening
    // it.
    const auto before = allRows();
    QPointer<AdrList> list = ADR_LIST_FORM();
    ASSERT_FALSE(list.isNull());
    const QStringList listBefore = listTexts();
    AdrMent* s = openEntry(QStringLiteral("ﾍﾙﾌﾟ"));
    ASSERT_NE(s, nullptr);
    type(s->nameBox(), QStringLiteral("ﾍﾙﾌﾟ2"));
    type(s->phoneBox(), QStringLiteral("03"));
    type(s->memoBox(), QStringLiteral("変更"));
    pressBack(s);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(openEntryScreen(), nullptr);
    EXPECT_EQ(ADR_LIST_FORM(), list.data());
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget(), list.data());
    EXPECT_EQ(listTexts(), listBefore);
    EXPECT_EQ(allRows(), before);
    // A completed delete leaves the entry's name in JUMP_NAME for the rebuilt list; Back must
    // leave no such request.
    EXPECT_EQ(JUMP_PENDING, 0);
    EXPECT_EQ(JUMP_NAME, QString());
    EXPECT_FALSE(ADR_MAIN_FORM()->windowTitle().contains(QStringLiteral("個人入力")));
}

}  // namespace
}  // namespace adr::test
