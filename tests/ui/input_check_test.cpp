/*
 * Exercises the checks for apostrophes and bars at three levels: CHECK_QUOTE_BAR judges one
 * string, PARSE_TERMS splits one string into the globals SEARCH_TERMS and SEARCH_JOIN, and
 * CHECK_FORM_TEXT walks a ControlList and applies one or the other to its text controls. All three
 * give 0 for accepted and 1 for refused, and a refusal is expected to show exactly one message.
 * The terms and the joiner outlive a call, so a test plants a known value before the call to see
 * whether it was overwritten. The Form helper builds small screens whose order of add() calls
 * decides the positions the tests expect.
 */
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "base/util_globals.h"
#include "fixtures.h"
#include "ui/control_list.h"
#include "ui/text_boxes.h"
#include "ui/text_utils.h"

namespace adr::test {
namespace {

const QString kApostrophe = QStringLiteral("ANKの(')は使用できません");
const QString kBar = QStringLiteral("ANKの(|)は使用できません");
const QString kBoth = QStringLiteral("抽出条件に(')と(|)はどちらか一方しか指定できません");
// No parse produces this text: a joiner is " AND ", " OR " or empty. Finding it after a call
// therefore proves that SEARCH_JOIN was not written.
const QString kPreviousJoin = QStringLiteral("<previous>");

using InputCheck = ProgramTest;

// The flag is 1 for either character, so only the message tells which one was found. For "|'" the
// apostrophe is named although the bar stands first: the choice goes by kind of character, not by
// position in the text.
TEST_F(InputCheck, CheckQuoteBarRefusesOnlyTheHalfWidthCharacters) {
    struct Case {
        const char* text;
        int flag;
        const char* message;  // nullptr: none
    };
    const Case cases[] = {
        {"abc", 0, nullptr},
        {"", 0, nullptr},
        {"a'b", 1, "ANKの(')は使用できません"},
        {"'", 1, "ANKの(')は使用できません"},
        {"a|b", 1, "ANKの(|)は使用できません"},
        {"|'", 1, "ANKの(')は使用できません"},  // both: the apostrophe is named
        {"田中＇｜", 0, nullptr},               // full-width apostrophe and bar
        {"It’s ‘x’ “y”", 0, nullptr},           // typographic quotation marks
        {"ポスト", 0, nullptr},                 // second byte of ポ is the bar's code
        {"¦", 0, nullptr},
    };
    for (const Case& c : cases) {
        // Messages pile up in the fixture, so each case starts empty; otherwise the second refused
        // case would already find two.
        messages.clear();
        EXPECT_EQ(CHECK_QUOTE_BAR(QString::fromUtf8(c.text)), c.flag) << c.text;
        if (c.message) {
            // An ASSERT rather than an EXPECT, because the next lines read element 0, which does
            // not exist if nothing was shown.
            ASSERT_EQ(messages.shown.size(), 1u) << c.text;
            EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(c.message)) << c.text;
            EXPECT_EQ(messages.shown[0].title, QStringLiteral("個人情報"));
            EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
        } else {
            EXPECT_TRUE(messages.shown.empty()) << c.text;
        }
    }
}

struct ParseCase {
    const char* text;
    int flag;
    // Element 0 is an empty placeholder and the words start at index 1, so a list holding just
    // {""} means there are no words.
    QStringList terms;  // element 0 included
    QString join;       // kPreviousJoin: unchanged
    const char* message;
};

// The apostrophe joins with AND, the bar with OR, and a text without either becomes one word with
// an empty joiner. Empty pieces are kept, so n separators give n + 1 words: "a''b" has two and
// yields "a", "" and "b". Mixing both kinds is refused, while blank text is accepted and yields no
// words.
TEST_F(InputCheck, ParseTermsSplitsAtOneKindOfSeparator) {
    const QString AND = QStringLiteral(" AND "), OR = QStringLiteral(" OR ");
    const ParseCase cases[] = {
        {"a'b", 0, {"", "a", "b"}, AND, nullptr},
        {"a|b|c", 0, {"", "a", "b", "c"}, OR, nullptr},
        {"田中", 0, {"", "田中"}, "", nullptr},
        {"'a", 0, {"", "", "a"}, AND, nullptr},
        {"a'", 0, {"", "a", ""}, AND, nullptr},
        {"a''b", 0, {"", "a", "", "b"}, AND, nullptr},
        {"'", 0, {"", "", ""}, AND, nullptr},
        {"|", 0, {"", "", ""}, OR, nullptr},
        {"a ' b", 0, {"", "a ", " b"}, AND, nullptr},
        {"ﾀﾅｶ'ｽｽﾞｷ", 0, {"", "ﾀﾅｶ", "ｽｽﾞｷ"}, AND, nullptr},
        {"ポスト", 0, {"", "ポスト"}, "", nullptr},
        {"ポ|スト", 0, {"", "ポ", "スト"}, OR, nullptr},
        {"表|ソ十", 0, {"", "表", "ソ十"}, OR, nullptr},
        {"😀|鷗", 0, {"", "😀", "鷗"}, OR, nullptr},
        {"a b", 0, {"", "a b"}, "", nullptr},
        {"a'b|c", 1, {""}, kPreviousJoin, "抽出条件に(')と(|)はどちらか一方しか指定できません"},
        {"|'", 1, {""}, kPreviousJoin, "抽出条件に(')と(|)はどちらか一方しか指定できません"},
        {"", 0, {""}, kPreviousJoin, nullptr},
        {"   ", 0, {""}, kPreviousJoin, nullptr},
    };
    for (const ParseCase& c : cases) {
        messages.clear();
        // Two leftover words are planted so that the cases expecting {""} show that the list is
        // reset even when the input is blank or refused.
        SEARCH_TERMS = QStringList({"stale", "words"});
        SEARCH_JOIN = kPreviousJoin;
        EXPECT_EQ(PARSE_TERMS(QString::fromUtf8(c.text)), c.flag) << c.text;
        EXPECT_EQ(SEARCH_TERMS, c.terms) << c.text;
        EXPECT_EQ(SEARCH_JOIN, c.join) << c.text;
        if (c.message) {
            EXPECT_EQ(messages.texts(), QStringList({QString::fromUtf8(c.message)})) << c.text;
        } else {
            EXPECT_TRUE(messages.shown.empty()) << c.text;
        }
    }
}

// Blank input and refused input both leave the joiner alone, so " OR " survives two calls here. An
// accepted single word does write it, replacing it with an empty text.
TEST_F(InputCheck, ParseTermsKeepsTheJoinerOfTheLastSuccessfulParse) {
    PARSE_TERMS(QStringLiteral("a|b"));
    PARSE_TERMS(QStringLiteral(""));
    EXPECT_EQ(SEARCH_JOIN, QStringLiteral(" OR "));
    PARSE_TERMS(QStringLiteral("x'y|z"));
    EXPECT_EQ(SEARCH_JOIN, QStringLiteral(" OR "));
    PARSE_TERMS(QStringLiteral("one"));
    // Qt treats a null and an empty QString as equal, so this holds whichever of the two the parse
    // stores.
    EXPECT_EQ(SEARCH_JOIN, QString());
}

// The controls of a screen in definition order, as the entry and list screens
// define theirs.
class Form {
  public:
    Form() : root(std::make_unique<QWidget>()) {}
    // The text is set according to the widget's C++ type, while the list is told the kind
    // separately, so a test can register a QLineEdit as a label. A widget type derived from none
    // of the three bases ignores the text. The constexpr branches are needed because W may lack
    // the setters the other types have.
    template <typename W>
    W* add(const QString& name, ControlKind kind, const QString& text = {}) {
        auto* w = new W(root.get());
        if constexpr (std::is_base_of_v<QLineEdit, W>) w->setText(text);
        if constexpr (std::is_base_of_v<QPlainTextEdit, W>) w->setPlainText(text);
        if constexpr (std::is_base_of_v<QComboBox, W>) {
            // Must come before setEditText(), which has no effect on a combo box without an edit
            // field.
            w->setEditable(true);
            w->setEditText(text);
        }
        list.add(w, name, kind);
        return w;
    }
    // Owns the widgets through Qt's parent relation; the list is only handed their plain pointers.
    // Moving a Form moves this pointer but leaves the widgets where they are, so those pointers
    // stay valid when a builder function returns its Form by value.
    std::unique_ptr<QWidget> root;
    ControlList list;
};

// Entry screen order: Picture1, Text3 (memo), Text2, Text1, Command2, Command1, Command3,
// Label3..1.
Form entryForm(const QString& memo, const QString& phone, const QString& name) {
    // Positions count from 0 and include controls that hold no text, so the picture box takes 0,
    // the memo 1, the phone 2 and the name 3.
    Form f;
    f.add<QFrame>("Picture1", ControlKind::PictureBox);
    f.add<MemoBox>("Text3", ControlKind::TextBox, memo);
    f.add<TextBox>("Text2", ControlKind::TextBox, phone);
    f.add<TextBox>("Text1", ControlKind::TextBox, name);
    f.add<QPushButton>("Command2", ControlKind::CommandButton);
    f.add<QPushButton>("Command1", ControlKind::CommandButton);
    f.add<QPushButton>("Command3", ControlKind::CommandButton);
    f.add<QLabel>("Label3", ControlKind::Label);
    return f;
}

// The walk ends at the first refusal. In the first case both the memo and the name hold an
// apostrophe, yet one message appears and the position is the memo's, 1.
TEST_F(InputCheck, CheckFormTextReportsTheFirstFailingControlInDefinitionOrder) {
    struct Case {
        const char* memo;
        const char* phone;
        const char* name;
        int flag;
        // No control can have a negative position, so -7 surviving the call shows that the output
        // argument is written only on a refusal.
        int position;  // -7: not written
        QStringList shown;
    };
    const Case cases[] = {
        {"東京都'1", "03", "田中'", 1, 1, {kApostrophe}},  // the memo is visited first
        {"東京都", "03|04", "田中'", 1, 2, {kBar}},
        {"東京都", "03", "田中|", 1, 3, {kBar}},
        {"  '  ", "", "", 1, 1, {kApostrophe}},
        {"東京都\n2丁目", "＇", "ポスト", 0, -7, {}},
        {"", "", "", 0, -7, {}},
    };
    for (const Case& c : cases) {
        messages.clear();
        Form f = entryForm(QString::fromUtf8(c.memo), QString::fromUtf8(c.phone),
                           QString::fromUtf8(c.name));
        int position = -7;
        EXPECT_EQ(CHECK_FORM_TEXT(f.list, QString(), position), c.flag)
            << c.memo << c.phone << c.name;
        EXPECT_EQ(position, c.position) << c.memo << c.phone << c.name;
        EXPECT_EQ(messages.texts(), c.shown) << c.memo << c.phone << c.name;
    }
}

TEST_F(InputCheck, CheckFormTextSkipsControlsThatAreNotTextEntry) {
    Form f;
    // A control walks by its kind: a label is never checked, whatever widget shows it.
    f.add<QLineEdit>("Label1", ControlKind::Label, QStringLiteral("it's"));
    f.add<QLineEdit>("Picture1", ControlKind::PictureBox, QStringLiteral("a|b"));
    auto* combo = f.add<QComboBox>("Combo1", ControlKind::ComboBox, QStringLiteral("x|y"));
    // The label at 0 and the picture box at 1 both hold forbidden characters, so a position of 2
    // shows that they were passed over.
    int position = -7;
    EXPECT_EQ(CHECK_FORM_TEXT(f.list, QString(), position), 1);
    EXPECT_EQ(position, 2) << "combo boxes are checked like text boxes";
    EXPECT_EQ(messages.texts(), QStringList({kBar}));
    // With the combo box corrected, the label and the picture box still hold their apostrophe and
    // bar, and the form must now pass.
    combo->setEditText(QStringLiteral("xy"));
    messages.clear();
    position = -7;
    EXPECT_EQ(CHECK_FORM_TEXT(f.list, QString(), position), 0);
    EXPECT_EQ(position, -7);
    EXPECT_TRUE(messages.shown.empty());
}

// List screen order: the name-search box Text2 comes before the extraction box Text1.
Form listForm(const QString& search, const QString& extraction) {
    // The picture box is at 0, the search box at 1 and the extraction box at 2.
    Form f;
    f.add<QFrame>("Picture1", ControlKind::PictureBox);
    f.add<TextBox>("Text2", ControlKind::TextBox, search);
    f.add<TextBox>("Text1", ControlKind::TextBox, extraction);
    f.add<QPushButton>("Command1", ControlKind::CommandButton);
    return f;
}

TEST_F(InputCheck, CheckFormTextParsesTheExtractionBox) {
    // Naming a box in the second argument sends its text to PARSE_TERMS instead of the plain
    // check. A bar that would be refused in another box is then a separator.
    Form f = listForm(QStringLiteral("ﾀ"), QStringLiteral("  東京 | 大阪  "));
    int position = -7;
    SEARCH_JOIN = kPreviousJoin;
    EXPECT_EQ(CHECK_FORM_TEXT(f.list, QStringLiteral("Text1"), position), 0);
    EXPECT_EQ(position, -7);
    // Trimmed before parsing; the spaces beside the separator stay in the words.
    EXPECT_EQ(SEARCH_TERMS, QStringList({"", "東京 ", " 大阪"}));
    EXPECT_EQ(SEARCH_JOIN, QStringLiteral(" OR "));
    EXPECT_TRUE(messages.shown.empty());

    // Without the extraction name the same box gets the plain check.
    EXPECT_EQ(CHECK_FORM_TEXT(f.list, QString(), position), 1);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(messages.texts(), QStringList({kBar}));
}

TEST_F(InputCheck, CheckFormTextRefusingTheExtractionBoxReportsItsPosition) {
    Form f = listForm(QStringLiteral(""), QStringLiteral("a'b|c"));
    int position = -7;
    SEARCH_TERMS = QStringList({"", "old"});
    SEARCH_JOIN = kPreviousJoin;
    EXPECT_EQ(CHECK_FORM_TEXT(f.list, QStringLiteral("Text1"), position), 1);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(messages.texts(), QStringList({kBoth}));
    // A refusal by the parser itself has already dropped the old words but keeps the old joiner.
    // The next test shows the contrast: a refusal before the parser runs changes neither.
    EXPECT_EQ(SEARCH_TERMS, QStringList({""}));
    EXPECT_EQ(SEARCH_JOIN, kPreviousJoin);
}

// The search box at position 1 is refused first, so the walk ends before it reaches the extraction
// box at 2. PARSE_TERMS never sees "new|words", and both globals keep what they held.
TEST_F(InputCheck, AnEarlierFailureLeavesThePreviousWordsInPlace) {
    Form f = listForm(QStringLiteral("ﾀﾅｶ'"), QStringLiteral("new|words"));
    int position = -7;
    SEARCH_TERMS = QStringList({"", "old"});
    SEARCH_JOIN = QStringLiteral(" AND ");
    EXPECT_EQ(CHECK_FORM_TEXT(f.list, QStringLiteral("Text1"), position), 1);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(messages.texts(), QStringList({kApostrophe}));
    EXPECT_EQ(SEARCH_TERMS, QStringList({"", "old"}));
    EXPECT_EQ(SEARCH_JOIN, QStringLiteral(" AND "));
}

}  // namespace
}  // namespace adr::test
