/*
 * Follows the colours from the settings table through LOAD_COLORS into COLOR_TABLE, and from there
 * through colorNumber and toQColor to a colour. Most tests first change or remove the stored data,
 * then load, and check three things: the table of values, the messages shown and whether the
 * program was ended. A missing table is made again, an empty one is left alone, and a missing file
 * ends the program. The last tests need no database and cover only the conversion between text,
 * number and colour.
 */
#include "store/colors.h"

#include <QColor>
#include <QFile>

#include "app/load_colors.h"
#include "app/screens.h"
#include "base/globals.h"
#include "fixtures.h"
#include "store/open_database.h"
#include "ui/palette.h"

namespace adr::test {
namespace {

// One decimal text for each role, in the order of COLOR_TABLE. They are compared as texts, before
// any conversion to numbers.
const QStringList kStartingColours = {"0",        "65535", "0",        "16776960", "0",
                                      "16777215", "0",     "16777215", "65280",    "255"};

QStringList colourTable() {
    QStringList out;
    for (const auto& e : COLOR_TABLE) out << (e ? *e : QStringLiteral("<none>"));
    return out;
}

QStringList noValues() { return QStringList(COLOR_ROLES, QStringLiteral("<none>")); }

class LoadColors : public ProgramTest {
  protected:
    // The colours are not loaded here, so that a test can alter the stored row before its own
    // first load.
    void SetUp() override {
        ProgramTest::SetUp();
        createDatabase();
    }
};

TEST_F(LoadColors, NewDatabaseGivesTheStartingColours) {
    EXPECT_EQ(colourTable(), noValues());
    LOAD_COLORS();
    EXPECT_EQ(colourTable(), kStartingColours);
    EXPECT_TRUE(messages.shown.empty());
    // The roles as colours: black, yellow, black, cyan, black, white, ..., green, red.
    EXPECT_EQ(toQColor(colorNumber(1)), QColor(255, 255, 0));
    // 16776960 is 0xFFFF00. Red is the lowest byte, so this is red 0, green 255 and blue 255.
    EXPECT_EQ(toQColor(colorNumber(3)), QColor(0, 255, 255));
    EXPECT_EQ(toQColor(colorNumber(5)), QColor(255, 255, 255));
    EXPECT_EQ(toQColor(colorNumber(8)), QColor(0, 255, 0));
    EXPECT_EQ(toQColor(colorNumber(9)), QColor(255, 0, 0));
}

TEST_F(LoadColors, StoredValuesAreTrimmedOfSpaces) {
    sql(QStringLiteral(
        "UPDATE 設定 SET 画面背景 = '  255', ｶﾞｲﾀﾞﾝｽ = '65280  ', 支出ｸﾞﾗﾌ = ' 1 2 '"));
    LOAD_COLORS();
    EXPECT_EQ(COLOR_TABLE[0], QStringLiteral("255"));
    EXPECT_EQ(COLOR_TABLE[1], QStringLiteral("65280"));
    EXPECT_EQ(COLOR_TABLE[9], QStringLiteral("1 2")) << "only the ends are trimmed";
    // The trimmed text also has to work as a number.
    EXPECT_EQ(colorNumber(0), 255u);
}

TEST_F(LoadColors, OnlyTheFirstRowIsRead) {
    // Adds a second row with "1" for every colour; had it been read, the whole table would show
    // ones.
    sql(QStringLiteral("INSERT INTO 設定 SELECT 'PW2','1','1','1','1','1','1','1','1','1','1'"));
    LOAD_COLORS();
    EXPECT_EQ(colourTable(), kStartingColours);
}

TEST_F(LoadColors, DroppedTableIsRecreatedSilentlyWithTheStartingColours) {
    sql(QStringLiteral("DROP TABLE 設定"));
    // One call has to notice the missing table, create it with its row and load the values from
    // it.
    LOAD_COLORS();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(colourTable(), kStartingColours);
    // The row is there for the colour screen to update.
    EXPECT_EQ(column(QStringLiteral("SELECT PW FROM 設定")), QStringList({QStringLiteral("PW")}));
}

TEST_F(LoadColors, EmptiedTableLeavesTheColoursAsTheyWere) {
    sql(QStringLiteral("DELETE FROM 設定"));
    LOAD_COLORS();
    EXPECT_EQ(colourTable(), noValues());
    // A role without a value counts as 0, which is black.
    for (int role = 0; role < COLOR_ROLES; ++role) EXPECT_EQ(colorNumber(role), 0u) << role;

    // A value set by hand shows that a load finding no row neither overwrites nor clears what is
    // there, and role 3 beside it still has none.
    COLOR_TABLE[2] = QStringLiteral("123");
    LOAD_COLORS();
    EXPECT_EQ(COLOR_TABLE[2], QStringLiteral("123"));
    EXPECT_FALSE(COLOR_TABLE[3].has_value());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM 設定")),
              QStringList({QStringLiteral("0")}))
        << "an empty table is not re-created";
}

TEST_F(LoadColors, EmptiedTableAtStartUpLeavesEveryRoleBlack) {
    sql(QStringLiteral("DELETE FROM 設定"));
    startProgram();
    // Having no colours is no reason to stop: the program starts and keeps running.
    EXPECT_EQ(ended.count, 0);
    EXPECT_EQ(colourTable(), noValues());
}

TEST_F(LoadColors, ATableThatCannotBeReadNorCreatedEndsTheProgramWithAMessage) {
    // The query fails for want of columns, and creating the table fails as it exists.
    sql(QStringLiteral("DROP TABLE 設定"));
    sql(QStringLiteral("CREATE TABLE 設定 ( PW TEXT )"));
    startProgram();
    // The failed query and the failed creation together give a single message.
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ADO_個人.MDB")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ADR_MAIN_FORM(), nullptr) << "no frame after the end";
    EXPECT_EQ(colourTable(), noValues());
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM pragma_table_info('設定')")),
              QStringList({QStringLiteral("1")}))
        << "the failed creation left the table as it was";
}

TEST_F(LoadColors, ANullColourReadsAsAnEmptyTextAndBlack) {
    sql(QStringLiteral("UPDATE 設定 SET ｶﾞｲﾀﾞﾝｽ = NULL"));
    LOAD_COLORS();
    // The role does hold a value here, an empty text; an optional without a value would not
    // compare equal to QString().
    EXPECT_EQ(COLOR_TABLE[1], QString());
    EXPECT_EQ(colorNumber(1), 0u);
    // A Null in one column does not keep the others from loading.
    EXPECT_EQ(COLOR_TABLE[3], QStringLiteral("16776960"));
}

TEST_F(LoadColors, WithoutTheDatabaseFileItEndsTheProgramWithAMessage) {
    // Unlike a missing table, a missing file is not made again.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("ADO_個人.MDB"))));
    LOAD_COLORS();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("ADO_個人.MDB")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(ended.count, 1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ADO_個人.MDB")))) << "nothing is created";
}

TEST(ColorNumber, NeverLoadedOrNotANumberIsBlack) {
    // COLOR_TABLE is global and this test has no fixture, so it resets the values itself before
    // relying on there being none.
    initGlobals();
    EXPECT_EQ(colorNumber(0), 0u);
    struct Case {
        const char* text;
        std::uint32_t number;
    };
    // The whole text has to be a number: "12abc" is not read as 12, while spaces around 7 do no
    // harm. 99999999999 does not fit in 32 bits and gives 0 instead of a wrapped value.
    const Case cases[] = {
        {"255", 255u}, {"16777215", 0xFFFFFFu}, {"0", 0u},   {"", 0u},
        {"abc", 0u},   {"12abc", 0u},           {" 7 ", 7u}, {"99999999999", 0u},
    };
    for (const Case& c : cases) {
        COLOR_TABLE[4] = QString::fromUtf8(c.text);
        EXPECT_EQ(colorNumber(4), c.number) << '"' << c.text << '"';
    }
    // parseColorNumber keeps "no number" apart from 0; colorNumber turns both into black.
    EXPECT_FALSE(parseColorNumber(QString()).has_value());
    EXPECT_EQ(parseColorNumber(QStringLiteral("65535")), 65535u);
}

TEST(ColorNumber, IsRedGreenBlueFromTheLowestByte) {
    // The lowest byte 0x56 is red, 0x34 is green and the highest, 0x12, is blue. Three different
    // bytes would reveal any swap.
    EXPECT_EQ(toQColor(0x123456u), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(fromQColor(QColor(0x56, 0x34, 0x12)), 0x123456u);
    // Includes each channel alone at 255: 255 is red, 65280 green and 16711680 blue.
    for (std::uint32_t n : {0u, 255u, 65280u, 16711680u, 16777215u, 8421504u})
        EXPECT_EQ(fromQColor(toQColor(n)), n) << n;
}

}  // namespace
}  // namespace adr::test
