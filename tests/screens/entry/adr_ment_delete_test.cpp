/*
 * Presses the delete button of the entry screen and follows the fixed order behind it: the
 * question, the check for forbidden characters, the lookup of the typed name, then the delete
 * itself. Messages are recorded in order, so comparing the whole list shows how far a delete got.
 * Success removes the row and rebuilds the list at the deleted name; a Cancel or a failure at a
 * later step leaves the screen open over the same list. The loops end each pass with Back, so the
 * next one opens a fresh screen.
 */
#include "entry_fixture.h"

namespace adr::test {
namespace {

using EntryDelete = EntryTest;

// Expected first in every delete here, whatever happens afterwards.
const QString kConfirm = QStringLiteral("削除してよろしいですか?");

TEST_F(EntryDelete, OkDeletesTheEntryAndTheListIsRebuiltAtItsName) {
    addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), QStringLiteral("東京"));
    AdrMent* s = openEntry(QStringLiteral("ﾀﾅｶ"));
    ASSERT_NE(s, nullptr);
    // Held as a QPointer so that the old list can be followed through its replacement.
    QPointer<AdrList> list = ADR_LIST_FORM();
    pressDelete(s);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, kConfirm);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("個人情報"));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ")), std::nullopt);
    // Six is the size of the starting data: the added person made it seven and the delete took one
    // away.
    EXPECT_EQ(allRows().size(), 6u);
    expectBackAtRebuiltList(list, QStringLiteral("ﾀﾅｶ"));
}

// The question comes before any check, so Cancel stops even a text the check would refuse.
TEST_F(EntryDelete, CancelStopsAtOnce) {
    const auto before = allRows();
    QPointer<AdrMent> s = openEntry(QStringLiteral("ﾍﾙﾌﾟ"));
    ASSERT_NE(s, nullptr);
    QPointer<AdrList> list = ADR_LIST_FORM();
    type(s->memoBox(), QStringLiteral("it's"));
    // The answer has to be set before the press. The other tests set none, and their question
    // counts as confirmed.
    messages.answer(MsgAnswer::Cancel);
    pressDelete(s);
    // The memo holds an apostrophe, which the check refuses, so a single message proves that the
    // check never ran.
    EXPECT_EQ(messages.texts(), QStringList{kConfirm});
    EXPECT_EQ(allRows(), before);
    expectStillOpen(s, list);
    EXPECT_EQ(s->memoBox()->toPlainText(), QStringLiteral("it's"));
}

TEST_F(EntryDelete, AnUnknownNameIsReportedAfterTheQuestion) {
    // An unknown name, an empty one and one of spaces only end in the same message.
    for (const char* name : {"ﾀﾞﾚﾓｲﾅｲ", "", "   "}) {
        SCOPED_TRACE(testing::Message() << '"' << name << '"');
        messages.clear();
        const auto before = allRows();
        QPointer<AdrMent> s = openEntry(QStringLiteral("ﾍﾙﾌﾟ"));
        ASSERT_NE(s, nullptr);
        QPointer<AdrList> list = ADR_LIST_FORM();
        type(s->nameBox(), QString::fromUtf8(name));
        // Moves the focus away from the name box, so finding it in Text1 afterwards shows that the
        // failure put it there.
        s->deleteButton()->setFocus();
        pressDelete(s);
        // The outer parentheses keep the preprocessor from splitting the braced list at its comma
        // into extra macro arguments.
        EXPECT_EQ(messages.texts(), (QStringList{kConfirm, QStringLiteral("名前がありません")}));
        EXPECT_EQ(messages.shown.back().buttons, MsgButtons::Ok);
        EXPECT_EQ(focused(), QStringLiteral("Text1"));
        EXPECT_EQ(allRows(), before);
        expectStillOpen(s, list);
        pressBack(s);
    }
}

TEST_F(EntryDelete, TheTypedNameIsDeletedNotTheOpenedOne) {
    addPerson(QStringLiteral("ｱｵｷ"), QStringLiteral("011"), QStringLiteral("札幌"));
    addPerson(QStringLiteral("ｲﾄｳ"), QStringLiteral("022"), QStringLiteral("仙台"));
    AdrMent* s = openEntry(QStringLiteral("ｱｵｷ"));
    ASSERT_NE(s, nullptr);
    // The spaces show that the typed name is trimmed before the lookup and before it goes into
    // JUMP_NAME.
    type(s->nameBox(), QStringLiteral("  ｲﾄｳ  "));
    pressDelete(s);
    EXPECT_EQ(messages.texts(), QStringList{kConfirm});
    EXPECT_NE(storedRow(QStringLiteral("ｱｵｷ")), std::nullopt);
    EXPECT_EQ(storedRow(QStringLiteral("ｲﾄｳ")), std::nullopt);
    EXPECT_EQ(JUMP_NAME, QStringLiteral("ｲﾄｳ"));
}

// As for the store, the name order finds "ア" for a typed "ｱ".
TEST_F(EntryDelete, ANameEqualInTheNameOrderDeletesThatEntry) {
    addPerson(QStringLiteral("ア"), QStringLiteral("p"), QStringLiteral("m"));
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    type(s->nameBox(), QStringLiteral("ｱ"));
    pressDelete(s);
    EXPECT_EQ(messages.texts(), QStringList{kConfirm});
    EXPECT_EQ(storedRow(QStringLiteral("ア")), std::nullopt);
    // Seven entries with the added one, so six means that exactly one was removed.
    EXPECT_EQ(allRows().size(), 6u);
}

TEST_F(EntryDelete, AnApostropheOrBarIsReportedAfterTheQuestion) {
    const struct {
        const char* box;
        const char* text;
        const char* message;
    } cases[] = {
        {"Text1", "a'b", "ANKの(')は使用できません"},
        {"Text2", "1|2", "ANKの(|)は使用できません"},
        {"Text3", "x'y", "ANKの(')は使用できません"},
    };
    // The second and third cases keep the stored name ﾍﾙﾌﾟ, so only the refused character stands
    // between the confirmed question and a real delete.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        messages.clear();
        const auto before = allRows();
        QPointer<AdrMent> s = openEntry(QStringLiteral("ﾍﾙﾌﾟ"));
        ASSERT_NE(s, nullptr);
        QPointer<AdrList> list = ADR_LIST_FORM();
        type(s->control(QString::fromLatin1(c.box)), QString::fromUtf8(c.text));
        pressDelete(s);
        EXPECT_EQ(messages.texts(), (QStringList{kConfirm, QString::fromUtf8(c.message)}));
        // The focus goes to the box holding the refused character, not always to the name box.
        EXPECT_EQ(focused(), QString::fromLatin1(c.box));
        EXPECT_EQ(allRows(), before);
        expectStillOpen(s, list);
        pressBack(s);
    }
}

// A name taken over from the previous version may hold an apostrophe: it opens,
// but the check refuses it on store and on delete.
TEST_F(EntryDelete, AStoredNameWithAnApostropheOpensButCannotBeStoredOrDeleted) {
    addPerson(QStringLiteral("O'Brien"), QStringLiteral("03"), QStringLiteral("London"));
    const auto before = allRows();
    AdrMent* s = openEntry(QStringLiteral("O'Brien"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->phoneBox()->text(), QStringLiteral("03"));
    // A refused store leaves the screen open, which lets the delete follow on the same screen.
    pressStore(s);
    pressDelete(s);
    // Three messages from two presses: the store reports the character at once, while the delete
    // asks its question first.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("ANKの(')は使用できません"), kConfirm,
                                             QStringLiteral("ANKの(')は使用できません")}));
    EXPECT_EQ(focused(), QStringLiteral("Text1"));
    EXPECT_EQ(allRows(), before);
}

TEST_F(EntryDelete, ADatabaseFailureIsReportedAndNothingIsDeleted) {
    const struct {
        const char* what;
        const char* breakIt;
        const char* reason;
    } cases[] = {
        {"delete refused",
         "CREATE TRIGGER refuse BEFORE DELETE ON 個人2 BEGIN SELECT RAISE(ABORT, 'no'); END",
         "データの制約に反します"},
        {"table dropped", "DROP TABLE 個人2", "表「個人2」がありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        QPointer<AdrMent> s = openEntry(QStringLiteral("ﾍﾙﾌﾟ"));
        ASSERT_NE(s, nullptr);
        QPointer<AdrList> list = ADR_LIST_FORM();
        // Broken only after the entry has been opened, because opening it reads the same table.
        sql(QString::fromUtf8(c.breakIt));
        pressDelete(s);
        // The question and the failure report; the line below indexes the second.
        ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join('\n').toStdString();
        const QString shown = messages.shown[1].text;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("ADO_個人.MDBから削除できませんでした（")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reason))) << shown.toStdString();
        expectStillOpen(s, list);
        EXPECT_EQ(s->nameBox()->text(), QStringLiteral("ﾍﾙﾌﾟ"));
        // Only the trigger case leaves a table to look the entry up in. QByteArray makes this a
        // comparison of text, where two plain char pointers would compare addresses.
        if (QByteArray(c.what) == "delete refused") {
            EXPECT_NE(storedRow(QStringLiteral("ﾍﾙﾌﾟ")), std::nullopt);
            sql(QStringLiteral("DROP TRIGGER refuse"));
        }
        pressBack(s);
    }
}

}  // namespace
}  // namespace adr::test
