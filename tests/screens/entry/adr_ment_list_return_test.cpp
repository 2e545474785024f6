#include <QElapsedTimer>
#include <QTableView>

#include "entry_fixture.h"
#include "screens/list/list_grid.h"

// How the list screen comes back after the entry screen: rebuilt and positioned
// after a store or delete, untouched after "戻る".
namespace adr::test {
namespace {

class EntryListReturn : public EntryTest {
  protected:
    static QTableView* grid() { return ADR_LIST_FORM() ? ADR_LIST_FORM()->grid() : nullptr; }
    static QString nameAt(int row) {
        return trimSpaces(grid()->model()->index(row, 0).data().toString());
    }
    static QString currentName() { return nameAt(grid()->currentIndex().row()); }
    // Lets the list's timer run its second name search once the list is on view.
    static void settle() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

TEST_F(EntryListReturn, AfterAStoreTheNewListStandsOnTheStoredName) {
    for (int i = 0; i < 40; ++i)
        addPerson(QStringLiteral("ﾒｲﾎﾞ%1").arg(i, 2, 10, QLatin1Char('0')), QString(), QString());
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    QPointer<AdrList> old = ADR_LIST_FORM();
    type(s->nameBox(), QStringLiteral("ﾒｲﾎﾞ17ﾉﾂｷﾞ"));
    pressStore(s);
    settle();
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(grid()->model()->rowCount(), 47);
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ17ﾉﾂｷﾞ"));
    EXPECT_EQ(JUMP_PENDING, 0);
    EXPECT_EQ(ADR_LIST_FORM()->nameSearchBox()->text(), QStringLiteral("ﾒｲﾎﾞ17ﾉﾂｷﾞ"));
}

// After a delete the name is gone: the list stands on the entry that followed it,
// or on the last entry when the deleted one was the last.
TEST_F(EntryListReturn, AfterADeleteTheNewListStandsOnTheNextName) {
    const struct {
        const char* deleted;
        const char* current;
    } cases[] = {
        {"ﾊｲｼｮｸｶﾞﾒﾝ", "ﾍﾙﾌﾟ"},
        {"ｲﾁﾗﾝｶﾞﾒﾝ", "ｺｼﾞﾝｶﾝﾘ"},
        {"ﾚﾝﾗｸｻｷ", "ﾍﾙﾌﾟ"},
    };
    int rows = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        AdrMent* s = openEntry(QString::fromUtf8(c.deleted));
        ASSERT_NE(s, nullptr);
        pressDelete(s);
        settle();
        ASSERT_NE(grid(), nullptr);
        EXPECT_EQ(grid()->model()->rowCount(), --rows);
        EXPECT_EQ(currentName(), QString::fromUtf8(c.current));
        EXPECT_EQ(JUMP_PENDING, 0);
    }
}

// "戻る" shows the list as it was: same screen, same texts, same current row, and
// not queried again (a row added underneath does not show).
TEST_F(EntryListReturn, BackLeavesTheListUntouched) {
    ASSERT_NE(grid(), nullptr);
    auto* search = ADR_LIST_FORM()->nameSearchBox();
    auto* extraction = ADR_LIST_FORM()->extractionBox();
    ASSERT_NE(search, nullptr);
    ASSERT_NE(extraction, nullptr);
    type(search, QStringLiteral("ﾊｲ"));
    settle();
    ASSERT_EQ(currentName(), QStringLiteral("ﾊｲｼｮｸｶﾞﾒﾝ"));
    QPointer<AdrList> list = ADR_LIST_FORM();
    const int currentRow = grid()->currentIndex().row();
    const QString caption = list->windowTitle();

    AdrMent* s = openEntry(currentName());
    ASSERT_NE(s, nullptr);
    addPerson(QStringLiteral("ｱｱｱ"), QString(), QString());
    type(s->phoneBox(), QStringLiteral("999"));
    pressBack(s);
    settle();

    EXPECT_EQ(ADR_LIST_FORM(), list.data());
    EXPECT_EQ(search->text(), QStringLiteral("ﾊｲ"));
    EXPECT_EQ(extraction->text(), QString());
    EXPECT_EQ(grid()->currentIndex().row(), currentRow);
    EXPECT_EQ(currentName(), QStringLiteral("ﾊｲｼｮｸｶﾞﾒﾝ"));
    EXPECT_EQ(grid()->model()->rowCount(), 6);
    EXPECT_EQ(list->windowTitle(), caption);
    EXPECT_EQ(JUMP_PENDING, 0);
}

}  // namespace
}  // namespace adr::test
