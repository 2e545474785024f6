/*
 * Checks how CSV bytes turn into Person rows and how rows turn into bytes again. Reading cases go
 * through readRows, or through a CsvReader held by the test where its detected encoding or
 * delimiter is asked for as well. The input is a stored sample or bytes that the fixture writes
 * into the working directory. Malformed input has to end in an ExchangeError, whose reason, and
 * mostly also its line, is compared. The last two cases read no file: one compares the writer's
 * exact bytes, the other runs the formula guard in both directions.
 */
#include <gtest/gtest.h>

#include "exchange/csv_reader.h"
#include "exchange/csv_writer.h"
#include "exchange/exchange_error.h"
#include "exchange/formula_guard.h"
#include "exchange_fixture.h"

namespace adr::test {
namespace {

using CsvTest = ExchangeTest;

// Construction and reading both happen inside this call, so an ExchangeError from either one
// reaches the caller's EXPECT_THROW or catch.
std::vector<Person> readRows(const QString& path, CsvEncoding e = CsvEncoding::Auto) {
    CsvReader reader(path, e);
    return readAll(reader);
}

TEST_F(CsvTest, Utf8WithMarkQuotedFieldsAndLineBreaksInside) {
    const std::vector<Person> rows = readRows(exchangeData(QStringLiteral("utf8_bom.csv")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Person{QStringLiteral("田中一郎"), QStringLiteral("03-1111-2222"),
                               QStringLiteral("東京都\r\n千代田区")}));
    EXPECT_EQ(rows[1], (Person{QStringLiteral("川上, 次郎"), QString(),
                               QStringLiteral("彼は\"先生\"と呼ばれる")}));
}

TEST_F(CsvTest, CodePage932WithoutMarkIsDetectedAndColumnsGoByName) {
    CsvReader reader(exchangeData(QStringLiteral("cp932.csv")));
    // Asked before a row is read: the encoding has to be settled by the constructor.
    EXPECT_FALSE(reader.readsUtf8());
    const std::vector<Person> rows = readAll(reader);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Person{QStringLiteral("山本花子"), QStringLiteral("06-1234-5678"),
                               QStringLiteral("大阪府大阪市北区")}));
    // "ソ" and "表" end in the byte of a backslash; nothing is split there.
    EXPECT_EQ(rows[1],
              (Person{QStringLiteral("ソフト開発"), QString(), QStringLiteral("表示テスト")}));
}

TEST_F(CsvTest, TheEncodingCanBeChosen) {
    // Valid UTF-8 that was meant as code page 932 bytes: chosen, it reads as such.
    const QString file =
        writeFile(QStringLiteral("c.csv"), QByteArray("名前\r\n") + QByteArray("\xe3\x81\x82"));
    EXPECT_EQ(readRows(file, CsvEncoding::Utf8).at(0).name, QStringLiteral("あ"));
    // Forced to code page 932, the header bytes no longer spell 名前, and the row e3 81 82 ends in
    // 82, a lead byte with no second byte.
    EXPECT_THROW(readRows(file, CsvEncoding::Cp932), ExchangeError);
    // In code page 932, 82 a0 is one character, U+3042. In UTF-8, 82 can only continue a
    // character, so the same file fails when UTF-8 is chosen.
    const QString sjis = writeFile(QStringLiteral("s.csv"), "Name\r\n\x82\xa0\r\n");
    EXPECT_EQ(readRows(sjis, CsvEncoding::Cp932).at(0).name, QStringLiteral("あ"));
    EXPECT_THROW(readRows(sjis, CsvEncoding::Utf8), ExchangeError);
}

TEST_F(CsvTest, CodePage932ReadsAsWindowsDoes) {
    // The controls stay themselves; 0x80, 0xA0 and 0xFD are characters, not errors.
    const QString file = writeFile(QStringLiteral("w.csv"),
                                   "\x96\xbc\x91\x4f,\x93\xe0\x97\x65\r\n"
                                   "a\x80\xa0\xfd,\x1a\x1c\x7f\x87\x40\r\n");
    const std::vector<Person> rows = readRows(file);
    ASSERT_EQ(rows.size(), 1u);
    // Four single bytes give four characters: 80 becomes U+0080, a0 becomes U+F8F0 and fd becomes
    // U+F8F1.
    EXPECT_EQ(rows[0].name, QStringView(u"a\u0080\uF8F0\uF8F1", 4).toString());
    // Five bytes give four characters here, since 87 40 is a pair and stands for U+2460.
    EXPECT_EQ(rows[0].memo, QStringView(u"\u001A\u001C\u007F\u2460", 4).toString());
}

TEST_F(CsvTest, EnglishHeadersTabsAndExtraColumns) {
    CsvReader reader(exchangeData(QStringLiteral("english_tab.csv")));
    EXPECT_EQ(reader.delimiter(), '\t');
    const std::vector<Person> rows = readAll(reader);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Person{QStringLiteral("John Smith"), QStringLiteral("+1 555 0100"),
                               QStringLiteral("friend from school")}));
    EXPECT_EQ(rows[1], (Person{QStringLiteral("Jane Doe"), QString(), QString()}));
}

TEST_F(CsvTest, HeadersOfOtherProgramsFindTheirColumns) {
    // The first column of a kind counts; spaces around a header do not.
    const struct {
        QByteArray header;
        // Spaces are dropped from headers but kept in values: the row "A, 1" gives the phone " 1".
        QByteArray row;
        // A kind without a column in the header stays {}. With two phone columns the left one
        // fills the phone and the other is dropped, as "home" and "mobile" show.
        Person person;
    } cases[] = {
        {"名前,電話,内容", "A,1,m", {"A", "1", "m"}},
        {"氏名,電話番号,備考", "A,1,m", {"A", "1", "m"}},
        {"Name,Home Phone,Mobile Phone", "A,home,mobile", {"A", "home", {}}},
        {"Name, Phone", "A, 1", {"A", " 1", {}}},
        {"  Name  ,\tPhone\t,  Notes ", "A,1,m", {"A", "1", "m"}},
        {"NAME,TEL,MEMO", "A,1,m", {"A", "1", "m"}},
        {"Phone,Notes,Full Name", "1,m,A", {"A", "1", "m"}},
        {"Display Name,E-mail Address,Business Phone,Comments", "A,a@b,1,m", {"A", "1", "m"}},
        {"\"Name\",\"Phone\"", "A,1", {"A", "1", {}}},
        {"Name\tMobile\tNote", "A\t1\tm", {"A", "1", "m"}},
        {"Name,Phone,Phone", "A,first,second", {"A", "first", {}}},
        {"Name,Notes,Memo", "A,first,second", {"A", {}, "first"}},
    };
    // The file is truncated and rewritten for each case. The header with two tabs around Phone
    // also has two commas and must still be split at the commas.
    for (const auto& c : cases) {
        const QString file = writeFile(QStringLiteral("h.csv"), c.header + "\r\n" + c.row + "\r\n");
        const std::vector<Person> rows = readRows(file);
        ASSERT_EQ(rows.size(), 1u) << c.header.toStdString();
        EXPECT_EQ(rows[0], c.person) << c.header.toStdString();
    }
}

TEST_F(CsvTest, AFileOfOnlyANameColumnAndAnEmptyFile) {
    // A bare LF ends a line, the blank line gives no row, and B counts although no line break
    // follows it.
    EXPECT_EQ(readRows(writeFile(QStringLiteral("n.csv"), "name\nA\n\nB")).size(), 2u);
    // A file without a byte has no name column either, yet it gives no rows instead of the error
    // that a header without a name gets.
    EXPECT_TRUE(readRows(writeFile(QStringLiteral("e.csv"), "")).empty());
}

struct BadCsv {
    const char* what;
    QByteArray bytes;
    qint64 line;
    // A UTF-8 fragment of the expected reason, so the rest of the wording may change freely.
    const char* reason;
};

TEST_F(CsvTest, MalformedFilesNameTheLineAndTheReason) {
    const std::vector<BadCsv> cases = {
        {"no name column", "電話,内容\r\n1,2\r\n", 1, "名前の列"},
        {"too few fields", "名前,電話,内容\r\na,b,c\r\n\"x\r\ny\",b\r\n", 3, "列の数"},
        {"too many fields", "名前,電話\r\na,b,c\r\n", 2, "列の数"},
        {"open quote", "名前,電話\r\na,b\r\n\"c,d\r\n", 3, "閉じられない"},
        {"text after quote", "名前,電話\r\n\"a\"b,c\r\n", 2, "余分な文字"},
        {"bad utf-8 with mark", "\xEF\xBB\xBF名前\r\n\xff\xfe\r\n", 2, "UTF-8"},
        {"neither encoding", "\x96\xbc\x91\x4f\r\nok\r\n\x81\r\n", 3, "Shift_JIS"},
    };
    for (const BadCsv& c : cases) {
        const QString file = writeFile(QStringLiteral("bad.csv"), c.bytes);
        try {
            readRows(file);
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const ExchangeError& e) {
            EXPECT_EQ(e.line(), c.line) << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.reason)))
                << c.what << ": " << e.message().toStdString();
        }
    }
}

TEST_F(CsvTest, OneRowMayNotBringInWithoutBound) {
    // The quote is never closed, yet the expected reason is the size: the limit has to be reported
    // ahead of the missing quote.
    QByteArray huge("名前\r\n\"");
    huge += QByteArray(5 * 1024 * 1024, 'a');
    QByteArray wide("名前");
    // 1000 commas after the name make 1001 columns in the header alone.
    wide += QByteArray(1000, ',');
    for (const auto& [bytes, reason] :
         {std::pair{huge, "大きすぎます"}, std::pair{wide, "列が多すぎます"}}) {
        try {
            readRows(writeFile(QStringLiteral("big.csv"), bytes));
            ADD_FAILURE() << reason;
        } catch (const ExchangeError& e) {
            EXPECT_TRUE(e.reason().contains(QString::fromUtf8(reason)))
                << e.message().toStdString();
        }
    }
}

TEST_F(CsvTest, WriterQuotesWhereNeededWithMarkAndCrLf) {
    QByteArray out;
    appendCsvHeader(out);
    appendCsvRow(Person{QStringLiteral("a,b"), QStringLiteral(" 1"), QStringLiteral("x\"y\r\nz")},
                 out);
    appendCsvRow(Person{QStringLiteral("plain"), {}, {}}, out);
    // A comma, a leading space, a quote or a line break puts a field in quotes. A quote inside is
    // doubled, the CR LF inside stays as it is, and empty fields are written bare, as in
    // "plain,,".
    EXPECT_EQ(
        out,
        QByteArray("\xEF\xBB\xBF名前,電話,内容\r\n\"a,b\",\" 1\",\"x\"\"y\r\nz\"\r\nplain,,\r\n"));
}

TEST(FormulaGuard, FieldsThatASpreadsheetWouldRunGetAnApostropheAndLoseItAgain) {
    // Text gains one apostrophe if a formula sign stands first or follows only apostrophes. So
    // "'=x" becomes "''=x": left alone, it would lose its own apostrophe on the way back. "'abc"
    // has no sign and passes both ways unchanged.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("=1+2"), QStringLiteral("'=1+2")},
        {QStringLiteral("+81 3"), QStringLiteral("'+81 3")},
        {QStringLiteral("-5"), QStringLiteral("'-5")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("'=x"), QStringLiteral("''=x")},
        {QStringLiteral("''+x"), QStringLiteral("'''+x")},
        {QStringLiteral("'abc"), QStringLiteral("'abc")},
        {QStringLiteral("'"), QStringLiteral("'")},
        {QStringLiteral("a=b"), QStringLiteral("a=b")},
        {QString(), QString()},
    };
    for (const auto& [text, guarded] : cases) {
        EXPECT_EQ(guardFormula(text), guarded) << text.toStdString();
        EXPECT_EQ(unguardFormula(guarded), text) << text.toStdString();
    }
}

}  // namespace
}  // namespace adr::test
