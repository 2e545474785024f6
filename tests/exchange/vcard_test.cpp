/*
 * Checks the card reader and the card writer, each alone and one against the other. The reading
 * tests pass sample files or cards written on the spot through readCards() and compare name, phone
 * and memo, where the memo also collects properties that have no field of their own. The writing
 * tests look at the bytes appendVCard() gives, then read them back to see that no text changed.
 * Malformed and oversized cards must end in an ExchangeError with a fitting reason.
 */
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

// Reads the file to its end. An ExchangeError from the reader goes through to the caller, which
// the tests of bad files rely on.
std::vector<Person> readCards(const QString& path) {
    VCardReader reader(path);
    return readAll(reader);
}

// The note comes first in the memo, then one labelled line for each further property. Of several
// phones the first fills the phone field and the home number goes into the memo.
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
    // The bytes 87 40 are the circled one, and the single byte A0 becomes U+F8F0, a private-use
    // character, as in Windows code page 932. A strict Shift_JIS decoder would refuse them.
    EXPECT_EQ(cards[0].name, QStringView(u"\u2460\uF8F0", 2).toString());
    // The TEL line names no charset, so here the reader has to find the encoding itself: FD gives
    // U+F8F1 and FA 40 gives U+2170.
    EXPECT_EQ(cards[0].phone, QStringView(u"\uF8F1\u2170", 2).toString());
}

TEST_F(VCardTest, Version30WithFoldsGroupsSeveralPhonesAndMailsAndEscapes) {
    const std::vector<Person> cards = readCards(exchangeData(QStringLiteral("v30_utf8.vcf")));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].name, QStringLiteral("佐藤 花子"));
    // The first TEL is the phone; the one for work turns up in the memo below with its label.
    EXPECT_EQ(cards[0].phone, QStringLiteral("080-5555-6666"));
    EXPECT_EQ(cards[0].memo,
              QStringLiteral("一行目\r\n二行目, カンマ; セミコロン \\ "
                             "バックスラッシュ。とても長いメモなので折り返されています\r\n"
                             "ふりがな：さとう はなこ\r\n"
                             "電話（勤務先）：06-7777-8888\r\n"
                             "メール（自宅）：hanako@example.com\r\n"
                             "メール（勤務先）：sato@example.co.jp\r\n"
                             "所属：株式会社例 営業部\r\n"
                             "役職：課長\r\n"
                             "URL：https://example.com/hanako\r\n"
                             "誕生日：1980-04-01"));
}

TEST_F(VCardTest, Version40NameFromNFamilyFirstTelUrisAndAnEmptyName) {
    const std::vector<Person> cards = readCards(exchangeData(QStringLiteral("v40_lf.vcf")));
    ASSERT_EQ(cards.size(), 2u);
    // Family name, a space, then the given name. The "tel:" in front of the numbers is gone, both
    // in the phone and in the memo.
    EXPECT_EQ(cards[0], (Person{QStringLiteral("鈴木 一郎"), QStringLiteral("+81-90-9999-0000"),
                                QStringLiteral("メモ\r\n電話（FAX）：+81-3-1234-5678")}));
    // The reader hands out a card without a name like any other. Leaving it out is up to the
    // import, which counts such entries.
    EXPECT_EQ(cards[1].name.trimmed(), QString());
    EXPECT_EQ(cards[1].phone, QStringLiteral("000"));
}

TEST_F(VCardTest, EntryLineIsTheLineOfBegin) {
    VCardReader reader(exchangeData(QStringLiteral("v40_lf.vcf")));
    Person p;
    ASSERT_TRUE(reader.next(p));
    // entryLine() speaks of the card last read, so it is asked before the next call of next().
    EXPECT_EQ(reader.entryLine(), 1);
    ASSERT_TRUE(reader.next(p));
    EXPECT_EQ(reader.entryLine(), 8);
    EXPECT_FALSE(reader.next(p));
}

// A malformed file with what its error must say: `line` counts from 1, and `reason` is a piece of
// the message rather than the whole of it.
struct BadCard {
    const char* what;
    QByteArray bytes;
    qint64 line;
    const char* reason;
};

TEST_F(VCardTest, MalformedFilesNameTheLineAndTheReason) {
    const QByteArray begin("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    // A card that never ends is reported at the line of its BEGIN, where the reader would look for
    // it, and not at the end of the file. In "neither encoding" the byte 81 opens a two-byte
    // Shift_JIS character but a CR follows, and in UTF-8 it cannot stand alone either.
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
    // 10001 properties of seven bytes come to about 70 KB, so it is their number that is refused
    // and not the size.
    for (int i = 0; i < 10001; ++i) many += "X-A:1\r\n";
    many += "END:VCARD\r\n";
    // One line of 5 MiB with neither a line break nor an END. The error expected is the one for
    // length, so the limit has to act before the missing END is noticed.
    QByteArray longLine("BEGIN:VCARD\r\nNOTE:");
    longLine += QByteArray(5 * 1024 * 1024, 'a');
    QByteArray bigCard("BEGIN:VCARD\r\n");
    // Six lines of 3 MiB, each shorter than the line above that is too long. Together they make 18
    // MiB, so the sum over the card is what counts here.
    for (int i = 0; i < 6; ++i) bigCard += "X-A:" + QByteArray(3 * 1024 * 1024, 'b') + "\r\n";
    // Ten cards opened inside one another and none closed; the depth must be refused before the
    // missing END is.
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
    // Were the mark taken as part of the first line, that line would not be read as BEGIN:VCARD
    // and the file would be refused.
    EXPECT_EQ(readCards(file).at(0).name, QStringLiteral("a"));
}

// The first END:VCARD closes the inner card only. Its name and phone are dropped, while the TEL:2
// after it still belongs to Boss.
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
    // Long enough for several folds, and made of characters of three bytes with one of four, so a
    // fold that counted bytes alone could land inside a character.
    const QString name = QStringLiteral(
        "寿限無寿限無五劫の擦り切れ海砂利水魚の水行末雲来末風来末食う寝る処に住む処や"
        "ぶら小路藪柑子パイポパイポ🎉パイポのシューリンガン");
    appendVCard(Person{name, QStringLiteral("1"), QStringLiteral("a\r\nb")}, out);
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_TRUE(out.endsWith("END:VCARD\r\n"));
    for (const QByteArray& line : lines) {
        // split() leaves an empty piece after the last line break.
        if (line.isEmpty()) continue;
        ASSERT_TRUE(line.endsWith('\r'));
        // The 75 octets do not include the line break; the CR still on the line is taken off here.
        EXPECT_LE(line.size() - 1, 75) << line.toStdString();
        // Each line is tested by itself, since half a character at its end or start is not valid
        // UTF-8, though the unfolded text would be.
        EXPECT_TRUE(isUtf8(line)) << "a character cut at a fold";
    }
    EXPECT_TRUE(out.contains("NOTE:a\\nb\r\n")) << "CR LF is the break of a plain value";
    const QString file = writeFile(QStringLiteral("long.vcf"), out);
    const std::vector<Person> back = readCards(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, name);
}

TEST_F(VCardTest, EveryTextComesBackExactlyThroughWriterAndReader) {
    // Texts that are easily changed on the way: separators, the three kinds of line break alone
    // and mixed, a backslash at the end, a backslash followed by a real n, spaces at the edges and
    // control characters.
    const std::vector<QString> texts = {QStringLiteral("a,b;c\\d"),
                                        QStringLiteral("行1\r\n行2\r\n"),
                                        QStringLiteral("行1\n行2"),
                                        QStringLiteral("cr\ralone"),
                                        QStringLiteral("mixed\r\nand\nend"),
                                        QStringLiteral("ends in \\"),
                                        QStringLiteral("\\n is not a break"),
                                        QStringLiteral("  spaces  "),
                                        QStringLiteral("tab\there"),
                                        QStringLiteral("😀 ｶﾅ 𠮷"),
                                        QStringLiteral("\r\r\n\n\n\r"),
                                        QStringLiteral("ctrl\u0001\u001a\u007f\u0080;end\r\n"),
                                        QStringLiteral("\u001b")};
    QByteArray out;
    // All cards go into one buffer, so a text that broke out of its value would also upset the
    // cards after it, and the count below would show it.
    for (const QString& t : texts) appendVCard(Person{QStringLiteral("x"), t, t}, out);
    const std::vector<Person> back = readCards(writeFile(QStringLiteral("rt.vcf"), out));
    ASSERT_EQ(back.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(back[i].phone, texts[i]);
        EXPECT_EQ(back[i].memo, texts[i]);
    }
}

// One written card without its identity lines (UID, REV), which have tests of their own.
QByteArray writtenCard(const Person& p) {
    QByteArray out;
    appendVCard(p, out);
    QByteArray kept;
    // split() takes the LF away and leaves the CR, so adding the LF again gives back the exact
    // bytes of the lines kept.
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty() && !line.startsWith("UID:") && !line.startsWith("REV:"))
            kept += line + '\n';
    return kept;
}

TEST_F(VCardTest, WriterGivesTheseExactBytes) {
    const QByteArray begin = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    const QByteArray end = "END:VCARD\r\n";
    // `body` is what stands between the VERSION and END lines. The whole name goes into the first
    // of the five parts of N, hence the four semicolons after it. Line breaks are written as \n
    // whatever they were, and X-LINE-END names their kinds where they are not all CR LF.
    const struct {
        const char* what;
        Person person;
        QByteArray body;
    } cases[] = {
        {"name only: no empty TEL or NOTE",
         {QStringLiteral("山田"), {}, {}},
         "FN:山田\r\nN:山田;;;;\r\n"},
        {"separators escaped in FN, N, TEL and NOTE",
         {QStringLiteral("a;b,c\\d"), QStringLiteral("1;2"), QStringLiteral("x;y,z\\")},
         "FN:a\\;b\\,c\\\\d\r\nN:a\\;b\\,c\\\\d;;;;\r\nTEL;VALUE=text:1\\;2\r\n"
         "NOTE:x\\;y\\,z\\\\\r\n"},
        {"CR LF breaks need no word",
         {QStringLiteral("n"), {}, QStringLiteral("a\r\nb\r\n")},
         "FN:n\r\nN:n;;;;\r\nNOTE:a\\nb\\n\r\n"},
        {"LF breaks",
         {QStringLiteral("n"), {}, QStringLiteral("a\nb")},
         "FN:n\r\nN:n;;;;\r\nNOTE;X-LINE-END=LF:a\\nb\r\n"},
        {"a CR of its own is a break, never \\r",
         {QStringLiteral("n"), {}, QStringLiteral("a\rb")},
         "FN:n\r\nN:n;;;;\r\nNOTE;X-LINE-END=CR:a\\nb\r\n"},
        {"mixed breaks, one word each",
         {QStringLiteral("n"), {}, QStringLiteral("a\r\nb\nc\rd")},
         "FN:n\r\nN:n;;;;\r\nNOTE;X-LINE-END=CRLF,LF,CR:a\\nb\\nc\\nd\r\n"},
        {"control characters left out of the plain value, kept whole beside it",
         {QStringLiteral("n"), {}, QStringLiteral("a\u0001b")},
         "FN:n\r\nN:n;;;;\r\nNOTE;X-EXACT=YQFi:ab\r\n"},
        {"a tab is white space",
         {QStringLiteral("n"), QStringLiteral("1\t2"), {}},
         "FN:n\r\nN:n;;;;\r\nTEL;VALUE=text:1\t2\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(writtenCard(c.person), begin + c.body + end) << c.what;
}

TEST_F(VCardTest, AWrittenValueHoldsNoControlCharacter) {
    QString every;
    // Everything from U+0000 to U+009F: the control characters below the space, DEL and those from
    // U+0080 on, with plain ASCII between them.
    for (char16_t c = 0; c < 0xA0; ++c) every += QChar(c);
    const QByteArray card = writtenCard(Person{every, every, every});
    for (const QByteArray& line : card.split('\n')) {
        if (line.isEmpty()) continue;
        // Stops before the last byte, the CR of the line break.
        for (qsizetype i = 0; i + 1 < line.size(); ++i) {
            // Where char is signed, the bytes of a UTF-8 character would be negative and fail the
            // comparison with 0x20.
            const auto b = static_cast<unsigned char>(line[i]);
            EXPECT_TRUE(b == '\t' || (b >= 0x20 && b != 0x7F)) << line.toStdString() << " at " << i;
        }
        // U+0080 is written as the bytes C2 80, both above 0x20, so the loop over single bytes
        // cannot notice it.
        EXPECT_FALSE(line.contains("\xc2\x80")) << "U+0080 is a control character too";
    }
    const QString file = writeFile(QStringLiteral("c.vcf"), card);
    // The characters left out of the plain values must still come back, in the name as well as in
    // the phone and the memo.
    EXPECT_EQ(readCards(file).at(0), (Person{every, every, every}));
}

TEST_F(VCardTest, ALineBreakOfAnotherProgramsNoteIsCrLf) {
    // A bare \n says nothing about the kind of break, and the reader takes it as CR LF.
    const QByteArray v30 =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a\r\nNOTE:one\\ntwo\\nthree\r\nEND:VCARD\r\n";
    // Here one break is a lone LF (=0A) and the other CR LF (=0D=0A); both are to come out as CR
    // LF.
    const QByteArray v21 =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:b\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE:one=0Atwo=0D=0Athree\r\nEND:VCARD\r\n";
    // Files this program wrote before: CR LF said so, a CR of its own was "\r".
    const QByteArray earlier =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:c\r\nNOTE;X-LINE-END=ESCAPED:one\\rtwo\\nthree\r\n"
        "TEL;X-LINE-END=CRLF:1\\n2\r\nEND:VCARD\r\n";
    const std::vector<Person> cards =
        readCards(writeFile(QStringLiteral("n.vcf"), v30 + v21 + earlier));
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].memo, QStringLiteral("one\r\ntwo\r\nthree"));
    EXPECT_EQ(cards[1].memo, QStringLiteral("one\r\ntwo\r\nthree"));
    // With X-LINE-END=ESCAPED the two escapes stand for themselves: \r is a lone CR and \n a lone
    // LF, with no CR LF made of either.
    EXPECT_EQ(cards[2].memo, QStringLiteral("one\rtwo\nthree"));
    EXPECT_EQ(cards[2].phone, QStringLiteral("1\r\n2"));
}

TEST_F(VCardTest, WhatJapanesePhonesAndOtherAddressBooksWrite) {
    // A 2.1 card of a Japanese phone: the reading as SOUND;X-IRMC-N in Shift_JIS.
    const QByteArray phone =
        "BEGIN:VCARD\r\nVERSION:2.1\r\n"
        "N;CHARSET=SHIFT_JIS:\x8e\x52\x93\x63;\x91\xbe\x98\x59;;;\r\n"
        "SOUND;X-IRMC-N;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=D4=CF=C0=DE;=C0=DB=B3;;;\r\n"
        "TEL;CELL:090-1111-2222\r\nCATEGORIES:\x97\x46\x90\x6c\r\nEND:VCARD\r\n";
    // An address book's labels by group, built-in and the user's own.
    const QByteArray labels =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:佐藤\r\nTEL:03-0000-0000\r\n"
        "item1.TEL:06-1111-1111\r\nitem1.X-ABLabel:仕事\r\n"
        "item2.EMAIL;TYPE=INTERNET:a@example.jp\r\nitem2.X-ABLabel:_$!<Other>!$_\r\n"
        "item3.X-ABLabel:実家\r\nitem3.ADR:;;表町1;岡山市;;700-0000;\r\n"
        "CATEGORIES:友人,仕事\r\nSOUND;TYPE=X-IRMC-N:さとう;;;;\r\n"
        "SORT-STRING:サトウ\r\nEND:VCARD\r\n";
    // The first card is in Shift_JIS and the second in UTF-8, so one file may hold both and the
    // encoding cannot be settled once for the whole of it.
    const std::vector<Person> cards = readCards(writeFile(QStringLiteral("p.vcf"), phone + labels));
    ASSERT_EQ(cards.size(), 2u);
    // The parts of N and of SOUND are joined by a space and the empty ones dropped. CATEGORIES
    // names no charset and is still read as Shift_JIS.
    EXPECT_EQ(cards[0], (Person{QStringLiteral("山田 太郎"), QStringLiteral("090-1111-2222"),
                                QStringLiteral("ふりがな：ﾔﾏﾀﾞ ﾀﾛｳ\r\n分類：友人")}));
    // SORT-STRING wins over SOUND, and one reading is listed rather than two. A group's label
    // applies wherever it stands, before its property as in item3 or after it as in item1. The
    // built-in label Other is put into Japanese, while the user's own are kept. The address is
    // turned round to postal code, town and street.
    EXPECT_EQ(cards[1].memo, QStringLiteral("ふりがな：サトウ\r\n"
                                            "電話（仕事）：06-1111-1111\r\n"
                                            "メール（その他）：a@example.jp\r\n"
                                            "住所（実家）：〒700-0000 岡山市 表町1\r\n"
                                            "分類：友人,仕事"));
}

TEST_F(VCardTest, APhoneGivenAsATelUriLosesItsSchemeInAnyCase) {
    // "tel:" is cut off in any mix of cases, even when VALUE=uri is not given, as "Tel:03" shows.
    // The colon is part of what is matched, so "telephone" stays whole.
    const struct {
        QByteArray value;
        const char* phone;
    } cases[] = {
        {"TEL;VALUE=uri:tel:+81-3-1234-5678", "+81-3-1234-5678"},
        {"TEL;VALUE=uri:TEL:+81-3-1234-5678", "+81-3-1234-5678"},
        {"TEL:Tel:03", "03"},
        {"TEL;TYPE=CELL:090-0000-0000", "090-0000-0000"},
        {"TEL:telephone", "telephone"},
    };
    for (const auto& c : cases) {
        const QString file = writeFile(QStringLiteral("t.vcf"),
                                       "BEGIN:VCARD\r\nFN:a\r\n" + c.value + "\r\nEND:VCARD\r\n");
        EXPECT_EQ(readCards(file).at(0).phone, QString::fromUtf8(c.phone)) << c.value.toStdString();
    }
}

}  // namespace
}  // namespace adr::test
