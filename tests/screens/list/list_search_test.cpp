/*
 * Checks the two ways to find people in the list: typing a name, which moves the current row, and
 * extracting words, which narrows the rows. A name search counts the rows sorting before the typed
 * text into ROWS_BEFORE_NAME and the listed rows into LIST_ROW_COUNT, then scrolls and selects
 * from those numbers. An extraction leaves its parsed words in SEARCH_TERMS and SEARCH_JOIN, which
 * later displays use again. Each search also looks at the other box, so text refused in one can
 * block the other. The jump tests set their globals before the screen loads, because loading is
 * what reads them.
 */
#include <QFrame>
#include <QScrollBar>
#include <QTimer>

#include "list_fixture.h"

namespace adr::test {
namespace {

using NameSearch = ListScreenTest;
using Extraction = ListScreenTest;

// Part of the scroll table: 25 rows, 10 on view.
TEST_F(NameSearch, ScrollTableOfTwentyFiveRowsTenOnView) {
    // In the table the current row is k, held to the last row, 24. The top row is the multiple of
    // 10 at or below k while k is under 15 (25 rows less 10 on view), and 15 from there on: 13
    // gives 10, 20 gives 15. Row 15 itself gives 15, although a view starting at 10 would show it
    // too.
    fillNumbered(25);
    screen()->ADR_DISP();
    setRowCapacity(10);
    struct Case {
        QString typed;
        int k, top, current;
    } cases[] = {
        {numbered(7), 7, 0, 7},     {numbered(13), 13, 10, 13},
        {numbered(20), 20, 15, 20}, {QStringLiteral("ﾝ"), 25, 15, 24},  // after every name
        {numbered(0), 0, 0, 0},     {numbered(24), 24, 15, 24},
        {numbered(15), 15, 15, 15}, {numbered(10), 10, 10, 10},
    };
    for (const Case& c : cases) {
        typeName(c.typed);
        EXPECT_EQ(LIST_ROW_COUNT, 25) << c.typed.toStdString();
        EXPECT_EQ(ROWS_BEFORE_NAME, c.k) << c.typed.toStdString();
        EXPECT_EQ(grid()->topRow(), c.top) << c.typed.toStdString();
        EXPECT_EQ(currentRow(), c.current) << c.typed.toStdString();
        EXPECT_EQ(grid()->rowsOnView(), 10);
        // The current row is highlighted as the one selected row.
        EXPECT_EQ(grid()->selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(grid()->selectionModel()->selectedRows().value(0).row(), c.current);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A search over the unchanged list goes straight to its end; that end must be the
// one the full display and the moves give, whatever the user did to the grid.
TEST_F(NameSearch, EndsAsFromTheFirstRowAfterTheUserMovedTheGrid) {
    // Each case starts from the same search, then scrolls, clicks another cell and moves sideways.
    // The expected ends follow the scroll table above and not the shortest scroll: with rows 3 to
    // 12 on view, bringing row 14 in would need top 5, but 10 is expected.
    fillNumbered(25);
    screen()->ADR_DISP();
    setRowCapacity(10);
    struct Case {
        int scrolledTo, clickedRow, clickedColumn;
        QString typed;
        int top, current;
    } cases[] = {
        {3, 5, 2, numbered(14), 10, 14},
        {15, 20, 1, numbered(2), 0, 2},
        {0, 0, 2, numbered(22), 15, 22},
        {12, 13, 0, numbered(11), 10, 11},
    };
    for (const Case& c : cases) {
        typeName(numbered(13));
        grid()->verticalScrollBar()->setValue(c.scrolledTo);
        // Clicks in columns 1 and 2 matter as much as the row, since the search has to bring the
        // current cell back to column 0.
        grid()->setCurrentIndex(grid()->model()->index(c.clickedRow, c.clickedColumn));
        grid()->horizontalScrollBar()->setValue(grid()->horizontalScrollBar()->maximum());
        typeName(c.typed);
        const std::string at = c.typed.toStdString();
        EXPECT_EQ(grid()->topRow(), c.top) << at;
        EXPECT_EQ(currentRow(), c.current) << at;
        EXPECT_EQ(grid()->currentIndex().column(), 0) << at;
        EXPECT_EQ(grid()->horizontalScrollBar()->value(), 0) << at;
        ASSERT_EQ(grid()->selectionModel()->selectedRows().size(), 1) << at;
        EXPECT_EQ(grid()->selectionModel()->selectedRows().value(0).row(), c.current) << at;
    }
    EXPECT_EQ(screen()->windowTitle(), QStringLiteral("個人管理<25/25人>"));
}

// Six rows in a view with room for ten: rowsOnView() counts the rows there are, not the room. A
// text after every name counts all 6 rows, and the current row stops at 5, the last.
TEST_F(NameSearch, ShortListDoesNotScroll) {
    fillNumbered(6);
    screen()->ADR_DISP();
    setRowCapacity(10);
    typeName(numbered(2));
    EXPECT_EQ(grid()->rowsOnView(), 6);
    EXPECT_EQ(grid()->topRow(), 0);
    EXPECT_EQ(currentRow(), 2);
    typeName(QStringLiteral("ﾝ"));
    EXPECT_EQ(ROWS_BEFORE_NAME, 6);
    EXPECT_EQ(currentRow(), 5);
}

// The search lands on the first name that does not sort before the typed text. Hiragana and
// full-width katakana find half-width names, so "い" lands on "ｲﾄｳ" and "いの" on "ｲﾉｳｴ".
TEST_F(NameSearch, TypingTheBeginningLandsOnTheFirstSuchName) {
    clearPersons();
    for (const char* n : {"ｱｵｷ", "ｲﾄｳ", "ｲﾄｳ ｼﾞﾛｳ", "ｲﾉｳｴ", "ｳｴﾀﾞ", "田中"})
        addPerson(QString::fromUtf8(n));
    screen()->ADR_DISP();
    QLineEdit* text2 = screen()->nameSearchBox();
    text2->setFocus();
    // Each text differs from the one before it, because setText() with unchanged text signals no
    // change and would start no search.
    const struct {
        const char* typed;
        const char* current;
    } steps[] = {{"い", "ｲﾄｳ"},         {"いの", "ｲﾉｳｴ"},   {"い", "ｲﾄｳ"}, {"イトウ ", "ｲﾄｳ"},
                 {"ｲﾄｳ ｼ", "ｲﾄｳ ｼﾞﾛｳ"}, {"ウエダ", "ｳｴﾀﾞ"}, {"", "ｱｵｷ"},   {"龍", "田中"}};
    for (const auto& s : steps) {
        text2->setText(QString::fromUtf8(s.typed));
        EXPECT_EQ(currentName(), QString::fromUtf8(s.current)) << s.typed;
    }
    // Keystrokes, one search each; the focus stays in the box. Latin sorts
    // before kana, so "u" lands on the first row.
    text2->setText(QString::fromUtf8("ｲﾄｳ"));
    ASSERT_EQ(currentRow(), 1);
    text2->setFocus();
    // Puts the cursor at the end with nothing selected. If the text were still selected from
    // gaining focus, the first key would replace it.
    text2->end(false);
    // After the space the search is still at "ｲﾄｳ"; "ｲﾄｳ s" then sorts after that name but before
    // "ｲﾄｳ ｼﾞﾛｳ", so the second key moves one row on. Two backspaces undo both steps.
    QTest::keyClicks(text2, QStringLiteral(" s"));
    EXPECT_EQ(text2->text(), QString::fromUtf8("ｲﾄｳ s"));
    EXPECT_EQ(currentName(), QString::fromUtf8("ｲﾄｳ ｼﾞﾛｳ"));
    EXPECT_EQ(screen()->focusWidget(), text2);
    QTest::keyClick(text2, Qt::Key_Backspace);
    QTest::keyClick(text2, Qt::Key_Backspace);
    EXPECT_EQ(currentName(), QString::fromUtf8("ｲﾄｳ"));
    text2->setText(QStringLiteral("u"));
    EXPECT_EQ(currentRow(), 0);
}

// The name box keeps its text while an extraction display returns to row 0, so the button can
// repeat the search without any typing.
TEST_F(NameSearch, ButtonSearchesTheTypedNameAndAnEmptyBoxGoesToTheFirstRow) {
    fillNumbered(25);
    screen()->ADR_DISP();
    setRowCapacity(10);
    typeName(numbered(13));
    ASSERT_EQ(currentRow(), 13);
    // A display from the extraction brings the first row back...
    QTest::mouseClick(screen()->extractButton(), Qt::LeftButton);
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(grid()->topRow(), 0);
    // ...and the button searches the box again.
    QTest::mouseClick(screen()->nameSearchButton(), Qt::LeftButton);
    EXPECT_EQ(currentRow(), 13);
    EXPECT_EQ(grid()->topRow(), 10);
    // Clicking moved the focus to the button; the search leaves it there.
    EXPECT_EQ(screen()->focusWidget(), screen()->nameSearchButton());
    typeName(QString());
    EXPECT_EQ(ROWS_BEFORE_NAME, 0);
    EXPECT_EQ(currentRow(), 0);
}

// Positions are counted within the extracted rows, not the whole table. Numbers 0, 3, 6 up to 27
// hold the word, which makes ten rows.
TEST_F(NameSearch, WorksInsideAnExtraction) {
    fillNumbered(30);
    // Every third row holds the word.
    sql(QStringLiteral(
        "UPDATE 個人2 SET 内容 = '対象' WHERE CAST(substr(名前, 4) AS INTEGER) % 3 = 0"));
    extract(QStringLiteral("対象"));
    ASSERT_EQ(caption(), QStringLiteral("個人管理<10/30人>"));
    setRowCapacity(4);
    typeName(numbered(13));  // 00 03 06 09 12 | 15 ...: K = 5
    EXPECT_EQ(LIST_ROW_COUNT, 10);
    EXPECT_EQ(ROWS_BEFORE_NAME, 5);
    EXPECT_EQ(currentName(), numbered(15));
    // Row 5 lies on the second page of four, so the top is 4; the last full page would start at 10
    // - 4 = 6.
    EXPECT_EQ(grid()->topRow(), 4);
    // 29 comes after the last listed number, 27. All ten rows lie before it, so the last row
    // becomes current and the view ends at its last full page.
    typeName(numbered(29));
    EXPECT_EQ(ROWS_BEFORE_NAME, 10);
    EXPECT_EQ(currentName(), numbered(27));
    EXPECT_EQ(grid()->topRow(), 6);
    // The search changes neither the words nor the boxes.
    EXPECT_EQ(SEARCH_TERMS, QStringList({"", "対象"}));
    EXPECT_EQ(screen()->extractionBox()->text(), QStringLiteral("対象"));
    EXPECT_EQ(caption(), QStringLiteral("個人管理<10/30人>"));
}

// The rows follow the parsed words, not the box. Text that was typed but never extracted leaves
// SEARCH_TERMS empty, so the name button lists all six people.
TEST_F(NameSearch, AnExtractionBoxWithTextButNoParsedWordListsEveryone) {
    ASSERT_TRUE(SEARCH_TERMS.isEmpty());
    screen()->extractionBox()->setText(QStringLiteral("港区"));
    QTest::mouseClick(screen()->nameSearchButton(), Qt::LeftButton);
    EXPECT_EQ(caption(), QStringLiteral("個人管理<6/6人>"));
    EXPECT_EQ(LIST_ROW_COUNT, 6);
    EXPECT_TRUE(messages.shown.empty());
}

// Starts from row 13 so that a refused search which moved anyway would show. The name box is
// checked before the extraction box, and the apostrophe before the bar, as the text holding both
// shows.
TEST_F(NameSearch, RefusedTextsShowTheirMessageAndMoveTheFocus) {
    fillNumbered(25);
    screen()->ADR_DISP();
    setRowCapacity(10);
    typeName(numbered(13));
    messages.clear();
    struct Case {
        QString text2, text1;
        QString message;
        const char* focus;
    } cases[] = {
        {"ﾃｽﾄ'", "", "ANKの(')は使用できません", "Text2"},
        {"ﾃｽﾄ|", "", "ANKの(|)は使用できません", "Text2"},
        {"ﾃｽﾄ'|", "", "ANKの(')は使用できません", "Text2"},
        {"ﾃｽﾄ1", "a'b", "ANKの(')は使用できません", "Text1"},
        {"ﾃｽﾄ2", "a|b", "ANKの(|)は使用できません", "Text1"},
    };
    for (const Case& c : cases) {
        // The extraction box is set first, because the change of the name box below is what starts
        // the search that checks both.
        screen()->extractionBox()->setText(c.text1);
        messages.clear();
        screen()->nameSearchBox()->setText(c.text2);
        ASSERT_EQ(messages.shown.size(), 1u)
            << c.text2.toStdString() << " " << c.text1.toStdString();
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(messages.shown[0].title, QStringLiteral("個人情報"));
        EXPECT_EQ(screen()->focusWidget(), screen()->control(QString::fromLatin1(c.focus)));
        // Nothing moved, the counts stay those of the last search.
        EXPECT_EQ(currentRow(), 13);
        EXPECT_EQ(grid()->topRow(), 10);
        EXPECT_EQ(ROWS_BEFORE_NAME, 13);
        EXPECT_EQ(screen()->nameSearchBox()->text(), c.text2);
    }
}

// Only the half-width apostrophe and bar are refused; their look-alikes are ordinary characters in
// a name.
TEST_F(NameSearch, FullWidthAndTypographicQuotesAreAccepted) {
    for (const char* t : {"ﾃｽﾄ＇", "ﾃｽﾄ’", "ﾃｽﾄ｜"}) {
        typeName(QString::fromUtf8(t));
        EXPECT_TRUE(messages.shown.empty()) << t;
    }
}

// Loading the screen takes the jump name into the box and clears JUMP_PENDING at once, but the
// search itself waits for the timer. That is why the flag is already 0 while the timer is still
// active.
TEST_F(NameSearch, JumpPendingRepeatsTheSearchOnceTheScreenIsOnView) {
    fillNumbered(25);
    screen()->ADR_DISP();
    setRowCapacity(10);
    // Leaves an extraction behind, so that the full list after the reload shows that it was
    // dropped.
    extract(QStringLiteral("x"));
    struct Case {
        QString jump;
        int current, top;
    } cases[] = {
        {numbered(13), 13, 10},
        {numbered(13) + QStringLiteral("5"), 14, 10},  // a deleted name: the one after it
        {QStringLiteral("ﾝ"), 24, 15},                 // after the last: the last row
    };
    for (const Case& c : cases) {
        JUMP_NAME = c.jump;
        JUMP_PENDING = 1;
        // The jump is read while the screen loads, so the loaded one has to go first; showing it
        // alone would not load it again.
        UNLOAD_ADR_LIST();
        SHOW_ADR_LIST();
        ASSERT_NE(screen(), nullptr);
        EXPECT_EQ(JUMP_PENDING, 0);
        EXPECT_EQ(screen()->nameSearchBox()->text(), c.jump);
        auto* timer = qobject_cast<QTimer*>(screen()->controls().at(2).object.data());
        EXPECT_TRUE(timer->isActive());
        // The timer stops when it fires. Waiting for that keeps the row checks below from running
        // before the search.
        QTRY_VERIFY(!timer->isActive());
        // Reloaded: both boxes start empty (but the jump name), the whole list shows.
        EXPECT_TRUE(screen()->extractionBox()->text().isEmpty());
        EXPECT_EQ(caption(), QStringLiteral("個人管理<25/25人>"));
        EXPECT_EQ(currentRow(), c.current) << c.jump.toStdString();
        EXPECT_EQ(grid()->topRow(), c.top) << c.jump.toStdString();
        EXPECT_EQ(screen()->focusWidget(), screen()->nameSearchBox());
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A name left in JUMP_NAME does nothing by itself; the flag decides. The box stays empty and the
// timer idle.
TEST_F(NameSearch, NoJumpPendingNoSearchAtLoad) {
    JUMP_NAME = numbered(3);
    JUMP_PENDING = 0;
    UNLOAD_ADR_LIST();
    SHOW_ADR_LIST();
    EXPECT_TRUE(screen()->nameSearchBox()->text().isEmpty());
    auto* timer = qobject_cast<QTimer*>(screen()->controls().at(2).object.data());
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(currentRow(), 0);
}

// Five people chosen so that each word rule has someone to tell it apart: Latin, half-width
// katakana, hiragana and kanji names, one with neither phone nor memo, and texts holding % and _,
// which are wildcards in an SQL LIKE.
class ExtractionWords : public ListScreenTest {
  protected:
    void SetUp() override {
        // The base set-up comes first, since the screen used below is there only after it.
        ListScreenTest::SetUp();
        clearPersons();
        addPerson(QStringLiteral("Tanaka"), QStringLiteral("03-1111"),
                  QStringLiteral("東京都港区"));
        addPerson(QStringLiteral("ﾔﾏﾀﾞ"), QString(), QStringLiteral("大阪 100%"));
        addPerson(QStringLiteral("すずき"), QStringLiteral("090_2222"), QStringLiteral("ABC商事"));
        addPerson(QStringLiteral("佐藤"), QString(), QString());
        addPerson(QStringLiteral("ｺﾊﾞﾔｼ"), QStringLiteral("050"), QStringLiteral("港区芝"));
        // The screen was loaded with the earlier people, so it has to display again to show these
        // five.
        screen()->ADR_DISP();
    }
};

// An apostrophe asks for all words, a bar for any of them. "港区'03" finds only Tanaka, with one
// word in the memo and the other in the phone; the other person in 港区 has phone 050. "%" and "_"
// must match as plain characters: as wildcards, "0%" would also find 03-1111 and 050.
TEST_F(ExtractionWords, WordsInNamePhoneOrMemoIgnoringCaseWidthAndKana) {
    struct Case {
        const char* text;
        QStringList names;
    } cases[] = {
        {"tanaka", {"Tanaka"}},
        {"ＴＡＮＡＫＡ", {"Tanaka"}},
        {"やまだ", {"ﾔﾏﾀﾞ"}},
        {"ｽｽﾞｷ", {"すずき"}},
        {"ｽｽｷ", {}},  // voiced marks count
        {"abc", {"すずき"}},
        {"佐藤", {"佐藤"}},
        {"1111", {"Tanaka"}},
        {" 港区 ", {"Tanaka", "ｺﾊﾞﾔｼ"}},
        {"港区'03", {"Tanaka"}},
        {"港区'大阪", {}},
        {"港区'", {"Tanaka", "ｺﾊﾞﾔｼ"}},  // an empty word holds for everyone with a name
        {"港区|大阪", {"Tanaka", "ﾔﾏﾀﾞ", "ｺﾊﾞﾔｼ"}},
        {"港区|大阪|abc", {"Tanaka", "すずき", "ﾔﾏﾀﾞ", "ｺﾊﾞﾔｼ"}},
        {"%", {"ﾔﾏﾀﾞ"}},
        {"_", {"すずき"}},
        {"0%", {"ﾔﾏﾀﾞ"}},
        {"0_2", {"すずき"}},
        {"9_2", {}},
        {"   ", {"Tanaka", "すずき", "ｺﾊﾞﾔｼ", "ﾔﾏﾀﾞ", "佐藤"}},
        {"", {"Tanaka", "すずき", "ｺﾊﾞﾔｼ", "ﾔﾏﾀﾞ", "佐藤"}},
    };
    // Taken from the database once, to put the expected names into its order. The lists in the
    // table can therefore be written in any order.
    const QStringList all = column(QStringLiteral("SELECT 名前 FROM 個人2 ORDER BY 名前"));
    for (const Case& c : cases) {
        extract(QString::fromUtf8(c.text));
        // Listed in name order.
        QStringList expected;
        for (const QString& n : all)
            if (c.names.contains(n)) expected << n;
        EXPECT_EQ(shownNames(), expected) << c.text;
        EXPECT_EQ(caption(), QStringLiteral("個人管理<%1/5人>").arg(expected.size())) << c.text;
        // -1 stands for no current row when nothing matches.
        EXPECT_EQ(currentRow(), expected.isEmpty() ? -1 : 0);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// Typing and deleting leave the caption at 5/5, so editing this box starts no extraction, unlike
// the name box, which searches at each change. Return and the keypad's Enter are different Qt
// keys, and both are tried.
TEST_F(ExtractionWords, EnterInTheBoxExtractsOtherKeysDoNot) {
    QLineEdit* text1 = screen()->extractionBox();
    text1->setFocus();
    text1->setText(QStringLiteral("港"));
    QTest::keyClicks(text1, QStringLiteral("x"));
    QTest::keyClick(text1, Qt::Key_Backspace);
    EXPECT_EQ(text1->text(), QStringLiteral("港"));
    EXPECT_EQ(caption(), QStringLiteral("個人管理<5/5人>"));
    QTest::keyClick(text1, Qt::Key_Return);
    EXPECT_EQ(caption(), QStringLiteral("個人管理<2/5人>"));
    text1->setText(QStringLiteral("大阪"));
    QTest::keyClick(text1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(caption(), QStringLiteral("個人管理<1/5人>"));
}

// At a display the box only decides whether words apply at all: blank means everyone, anything
// else means the words last extracted. So 大阪 in the box still lists the people of 港区.
TEST_F(ExtractionWords, TheListUsesTheLastExtractedWordsUntilTheNextExtraction) {
    extract(QStringLiteral("港区"));
    // Edited but not extracted: still the words of the last extraction.
    screen()->extractionBox()->setText(QStringLiteral("大阪"));
    screen()->ADR_DISP();
    EXPECT_EQ(shownNames(), QStringList({"Tanaka", "ｺﾊﾞﾔｼ"}));
    // An emptied box lists everyone.
    screen()->extractionBox()->setText(QStringLiteral("  "));
    screen()->ADR_DISP();
    EXPECT_EQ(caption(), QStringLiteral("個人管理<5/5人>"));
}

TEST_F(ExtractionWords, BothSeparatorsAreRefusedAndTheListStays) {
    extract(QStringLiteral("港区"));
    ASSERT_EQ(caption(), QStringLiteral("個人管理<2/5人>"));
    // Kept to show that the refused text leaves the way of joining words as the last extraction
    // set it.
    const QString join = SEARCH_JOIN;
    extract(QStringLiteral("a'b|c"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("抽出条件に(')と(|)はどちらか一方しか指定できません"));
    EXPECT_EQ(screen()->focusWidget(), screen()->extractionBox());
    EXPECT_EQ(caption(), QStringLiteral("個人管理<2/5人>"));
    EXPECT_EQ(shownNames(), QStringList({"Tanaka", "ｺﾊﾞﾔｼ"}));
    // The refusal has dropped the old word although the rows on view still come from it. The list
    // changes only at the next display.
    EXPECT_EQ(SEARCH_TERMS, QStringList({""}));
    EXPECT_EQ(SEARCH_JOIN, join);
    // With no words left, the box's text counts as no extraction at the next display.
    screen()->extractionBox()->setText(QStringLiteral("港区"));
    screen()->ADR_DISP();
    EXPECT_EQ(caption(), QStringLiteral("個人管理<5/5人>"));
}

// The name box is checked before the new words are taken over, so both the old word and its rows
// remain.
TEST_F(ExtractionWords, AnApostropheInTheNameBoxBlocksTheExtraction) {
    extract(QStringLiteral("港区"));
    screen()->nameSearchBox()->setText(QStringLiteral("ﾀ'"));
    // Setting the name box has already shown a refusal of its own; it is cleared so that only the
    // extraction's message is counted.
    messages.clear();
    extract(QStringLiteral("大阪"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("ANKの(')は使用できません"));
    EXPECT_EQ(screen()->focusWidget(), screen()->nameSearchBox());
    EXPECT_EQ(SEARCH_TERMS, QStringList({"", "港区"}));
    EXPECT_EQ(shownNames(), QStringList({"Tanaka", "ｺﾊﾞﾔｼ"}));
}

// The separators that are right for an extraction are refused by the name search, which checks
// that box as well. While they stand there, each change of the name is refused.
TEST_F(ExtractionWords, SeveralWordsInTheBoxBlockEveryNameSearch) {
    extract(QStringLiteral("港区'03"));
    ASSERT_EQ(shownNames(), QStringList({"Tanaka"}));
    messages.clear();
    screen()->nameSearchBox()->setFocus();
    // The first refusal moves the focus to the extraction box, but keyClicks() sends its keys to
    // the widget it is given, so the second letter still arrives and brings the second message.
    QTest::keyClicks(screen()->nameSearchBox(), QStringLiteral("ta"));
    ASSERT_EQ(messages.shown.size(), 2u);  // one per change
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("ANKの(')は使用できません"));
    EXPECT_EQ(screen()->focusWidget(), screen()->extractionBox());
    extract(QStringLiteral("港区|大阪"));
    messages.clear();
    screen()->nameSearchBox()->setText(QStringLiteral("t"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("ANKの(|)は使用できません"));
}

}  // namespace
}  // namespace adr::test
