#include <gtest/gtest.h>

#include <QFile>

#include "exchange/exchange_error.h"
#include "exchange/text_decode.h"
#include "exchange/vcard_reader.h"
#include "exchange/vcard_writer.h"
#include "exchange_fixture.h"

namespace adr::test {
namespace {

using VCardTest = ExchangeTest;

std::vector<Person> readCards(const QString& path) {
    VCardReader reader(path);
    return readAll(reader);
}

TEST_F(VCardTest, Version21InShiftJisWithQuotedPrintableSoftBreaksAndAPhoto) {
    const std::vector<Person> cards = readCards(exchangeData(QStringLiteral("v21_shift_jis.vcf")));
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0], (Person{QStringLiteral("山田太郎"), QStringLiteral("090-1111-2222"),
                                QStringLiteral("表計算ソフト\r\n二行目\r\n"
                                               "ふりがな：ﾔﾏﾀﾞ ﾀﾛｳ\r\n"
                                               "電話（自宅）：03-3333-4444\r\n"
                                               "メール：taro@example.jp\r\n"
                                               "住所（自宅）：〒700-0000 岡山県 岡山市 表町1-2")}));
    // Raw Shift_JIS whose second bytes are backslashes ("ソ", "表") stays whole.
    EXPECT_EQ(cards[1], (Person{QStringLiteral("ソニー表示"), QStringLiteral("0120-000-000"), {}}));
}

TEST_F(VCardTest, Version21ShiftJisReadsAsWindowsDoes) {
    // With the charset named and without it: 0xA0 and 0xFD are characters there too.
    const QString file = writeFile(QStringLiteral("w.vcf"),
                                   "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                                   "FN;CHARSET=SHIFT_JIS:\x87\x40\xa0\r\nTEL:\xfd\xfa\x40\r\n"
                                   "END:VCARD\r\n");
    const std::vector<Person> cards = readCards(file);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].name, QStringView(u"\u2460\uF8F0", 2).toString());
    EXPECT_EQ(cards[0].phone, QStringView(u"\uF8F1\u2170", 2).toString());
}

TEST_F(VCardTest, Version30WithFoldsGroupsSeveralPhonesAndMailsAndEscapes) {
    const std::vector<Person> cards = readCards(exchangeData(QStringLiteral("v30_utf8.vcf")));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].name, QStringLiteral("佐藤 花子"));
    EXPECT_EQ(cards[0].phone, QStringLiteral("080-5555-6666"));
    EXPECT_EQ(cards[0].memo,
              QStringLiteral("一行目\n二行目, カンマ; セミコロン \\ "
                             "バックスラッシュ。とても長いメモなので折り返されています\n"
                             "ふりがな：さとう はなこ\n"
                             "電話（勤務先）：06-7777-8888\n"
                             "メール（自宅）：hanako@example.com\n"
                             "メール（勤務先）：sato@example.co.jp\n"
                             "所属：株式会社例 営業部\n"
                             "役職：課長\n"
                             "URL：https://example.com/hanako\n"
                             "誕生日：1980-04-01"));
}

TEST_F(VCardTest, Version40NameFromNFamilyFirstTelUrisAndAnEmptyName) {
    const std::vector<Person> cards = readCards(exchangeData(QStringLiteral("v40_lf.vcf")));
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0], (Person{QStringLiteral("鈴木 一郎"), QStringLiteral("+81-90-9999-0000"),
                                QStringLiteral("メモ\n電話（FAX）：+81-3-1234-5678")}));
    EXPECT_EQ(cards[1].name.trimmed(), QString());
    EXPECT_EQ(cards[1].phone, QStringLiteral("000"));
}

TEST_F(VCardTest, EntryLineIsTheLineOfBegin) {
    VCardReader reader(exchangeData(QStringLiteral("v40_lf.vcf")));
    Person p;
    ASSERT_TRUE(reader.next(p));
    EXPECT_EQ(reader.entryLine(), 1);
    ASSERT_TRUE(reader.next(p));
    EXPECT_EQ(reader.entryLine(), 8);
    EXPECT_FALSE(reader.next(p));
}

struct BadCard {
    const char* what;
    QByteArray bytes;
    qint64 line;
    const char* reason;
};

TEST_F(VCardTest, MalformedFilesNameTheLineAndTheReason) {
    const QByteArray begin("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    const std::vector<BadCard> cases = {
        {"no begin", "FN:x\r\n", 1, "BEGIN:VCARD"},
        {"no end", begin + "FN:x\r\n", 1, "END:VCARD"},
        {"no colon", begin + "FN x\r\nEND:VCARD\r\n", 3, "「:」"},
        {"bad name", begin + "F N:x\r\nEND:VCARD\r\n", 3, "項目名"},
        {"unknown charset", begin + "FN;CHARSET=KLINGON-9:x\r\nEND:VCARD\r\n", 3, "扱えません"},
        {"not the charset", begin + "FN;CHARSET=UTF-8:\xff\r\nEND:VCARD\r\n", 3, "読めない"},
        {"neither encoding", begin + "FN:a\x81\r\nEND:VCARD\r\n", 3, "判別できません"},
        {"end alone", "END:VCARD\r\n", 1, "BEGIN:VCARD"},
    };
    for (const BadCard& c : cases) {
        const QString file = writeFile(QStringLiteral("bad.vcf"), c.bytes);
        try {
            readCards(file);
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const ExchangeError& e) {
            EXPECT_EQ(e.line(), c.line) << c.what;
            EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.reason)))
                << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(file)) << c.what;
        }
    }
}

TEST_F(VCardTest, OneCardMayNotBringInWithoutBound) {
    QByteArray many("BEGIN:VCARD\r\n");
    for (int i = 0; i < 10001; ++i) many += "X-A:1\r\n";
    many += "END:VCARD\r\n";
    QByteArray longLine("BEGIN:VCARD\r\nNOTE:");
    longLine += QByteArray(5 * 1024 * 1024, 'a');
    QByteArray bigCard("BEGIN:VCARD\r\n");
    for (int i = 0; i < 6; ++i) bigCard += "X-A:" + QByteArray(3 * 1024 * 1024, 'b') + "\r\n";
    QByteArray deep;
    for (int i = 0; i < 10; ++i) deep += "BEGIN:VCARD\r\n";
    const std::vector<std::pair<QByteArray, const char*>> cases = {
        {many, "項目が多すぎます"},
        {longLine, "長すぎます"},
        {bigCard, "大きすぎます"},
        {deep, "入れ子"},
    };
    for (const auto& [bytes, reason] : cases) {
        const QString file = writeFile(QStringLiteral("big.vcf"), bytes);
        try {
            readCards(file);
            ADD_FAILURE() << reason << ": read without an error";
        } catch (const ExchangeError& e) {
            EXPECT_TRUE(e.reason().contains(QString::fromUtf8(reason)))
                << e.message().toStdString();
        }
    }
}

TEST_F(VCardTest, AByteOrderMarkBeforeTheFirstCard) {
    const QString file = writeFile(QStringLiteral("bom.vcf"),
                                   "\xEF\xBB\xBF"
                                   "BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\n");
    EXPECT_EQ(readCards(file).at(0).name, QStringLiteral("a"));
}

TEST_F(VCardTest, NestedCardsAreSkippedWhole) {
    const QString file = writeFile(QStringLiteral("agent.vcf"),
                                   "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Boss\r\nAGENT:\r\n"
                                   "BEGIN:VCARD\r\nFN:Secretary\r\nTEL:1\r\nEND:VCARD\r\n"
                                   "TEL:2\r\nEND:VCARD\r\n");
    const std::vector<Person> cards = readCards(file);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0], (Person{QStringLiteral("Boss"), QStringLiteral("2"), {}}));
}

TEST_F(VCardTest, WriterFoldsAt75OctetsWithoutCuttingACharacter) {
    QByteArray out;
    const QString name = QStringLiteral(
        "寿限無寿限無五劫の擦り切れ海砂利水魚の水行末雲来末風来末食う寝る処に住む処や"
        "ぶら小路藪柑子パイポパイポ🎉パイポのシューリンガン");
    appendVCard(Person{name, QStringLiteral("1"), QStringLiteral("a\r\nb")}, out);
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_TRUE(out.endsWith("END:VCARD\r\n"));
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        ASSERT_TRUE(line.endsWith('\r'));
        EXPECT_LE(line.size() - 1, 75) << line.toStdString();
        EXPECT_TRUE(isUtf8(line)) << "a character cut at a fold";
    }
    EXPECT_TRUE(out.contains("NOTE;X-LINE-END=CRLF:a\\nb\r\n"));
    const QString file = writeFile(QStringLiteral("long.vcf"), out);
    const std::vector<Person> back = readCards(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, name);
}

TEST_F(VCardTest, EveryTextComesBackExactlyThroughWriterAndReader) {
    const std::vector<QString> texts = {
        QStringLiteral("a,b;c\\d"),           QStringLiteral("行1\r\n行2\r\n"),
        QStringLiteral("行1\n行2"),           QStringLiteral("cr\ralone"),
        QStringLiteral("mixed\r\nand\nend"),  QStringLiteral("ends in \\"),
        QStringLiteral("\\n is not a break"), QStringLiteral("  spaces  "),
        QStringLiteral("tab\there"),          QStringLiteral("😀 ｶﾅ 𠮷")};
    QByteArray out;
    for (const QString& t : texts) appendVCard(Person{QStringLiteral("x"), t, t}, out);
    const std::vector<Person> back = readCards(writeFile(QStringLiteral("rt.vcf"), out));
    ASSERT_EQ(back.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(back[i].phone, texts[i]);
        EXPECT_EQ(back[i].memo, texts[i]);
    }
}

}  // namespace
}  // namespace adr::test
