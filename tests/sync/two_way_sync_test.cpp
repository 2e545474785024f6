#include <QFile>

#include "sync/sync_card.h"
#include "sync_fixture.h"

namespace adr::test {
namespace {

const QString kMore = QStringLiteral(
    "EMAIL;TYPE=HOME:hanako@example.jp\r\n"
    "ADR;TYPE=HOME:;;1-2-3 本町;横浜市;神奈川県;231-0001;日本\r\n"
    "item1.TEL:03-1111-2222\r\nitem1.X-ABLabel:仕事\r\n"
    "BDAY:1990-04-01\r\nCATEGORIES:友人,同僚\r\nX-VENDOR-FLAG;X-P=\"a;b\":yes\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/"
    "2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8U\r\n");

using SyncFlow = SyncTest;

// Two folders and a phone writing on the server end with the same entries
// after adds, edits and deletes on all three.
TEST_F(SyncFlow, TwoFoldersAndAPhoneEndTheSame) {
    Folder a, b;
    a.account(book_);
    b.account(book_);
    a.put(QStringLiteral("山田 太郎"), QStringLiteral("090-1"), QStringLiteral("一行目\r\n二行目"));
    a.put(QStringLiteral("鈴木"), QString(), QStringLiteral("memo"));
    EXPECT_EQ(a.sync().addedThere.size(), 2);
    phonePut(QStringLiteral("phone-1.vcf"),
             phoneCard(QStringLiteral("phone-1"), QStringLiteral("佐藤 花子"),
                       QStringLiteral("080-2"), QStringLiteral("電話から"), kMore));
    const SyncSummary first = b.sync();
    EXPECT_EQ(first.addedHere.size(), 3);
    EXPECT_EQ(b.entries(), serverEntries());
    EXPECT_EQ(a.sync().addedHere, QStringList{QStringLiteral("佐藤 花子")});

    b.put(QStringLiteral("山田 太郎"), QStringLiteral("090-9"), QStringLiteral("一行目\r\n二行目"));
    b.remove(QStringLiteral("鈴木"));
    b.put(QStringLiteral("新人"), QStringLiteral("1"), QString());
    b.sync();
    a.put(QStringLiteral("佐藤 花子"), QStringLiteral("080-2"), QStringLiteral("こちらで書き換え"));
    const SyncSummary second = a.sync();
    EXPECT_EQ(second.changedHere, QStringList{QStringLiteral("山田 太郎")});
    EXPECT_EQ(second.deletedHere, QStringList{QStringLiteral("鈴木")});
    EXPECT_EQ(second.addedHere, QStringList{QStringLiteral("新人")});
    EXPECT_EQ(second.changedThere, QStringList{QStringLiteral("佐藤 花子")});
    b.sync();

    const Entries expected{{QStringLiteral("山田 太郎"),
                            {QStringLiteral("090-9"), QStringLiteral("一行目\r\n二行目")}},
                           {QStringLiteral("新人"), {QStringLiteral("1"), QString()}},
                           {QStringLiteral("佐藤 花子"),
                            {QStringLiteral("080-2"), QStringLiteral("こちらで書き換え")}}};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(b.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
    // Nothing left to do: a further sync changes nothing on either side.
    EXPECT_FALSE(a.sync().changedAnything());
    EXPECT_FALSE(b.sync().changedAnything());
}

// Every line of a phone's card the program does not show comes back unchanged
// when the entry is edited here.
TEST_F(SyncFlow, PropertiesNotShownSurviveEdits) {
    Folder a;
    a.account(book_);
    phonePut(QStringLiteral("p.vcf"),
             phoneCard(QStringLiteral("p-uid"), QStringLiteral("佐藤 花子"),
                       QStringLiteral("080-2"), QStringLiteral("old"), kMore));
    a.sync();
    // The server writes cards in its own form: compare with what it kept before the edit.
    const auto others = [](const QString& card) {
        QStringList lines;
        for (const QString& l : QString(card)
                                    .replace(QLatin1String("\r\n "), QString())
                                    .split(QLatin1String("\r\n"), Qt::SkipEmptyParts))
            if (!l.startsWith(QLatin1String("TEL;TYPE=CELL")) &&
                !l.startsWith(QLatin1String("NOTE")) && !l.startsWith(QLatin1String("REV")))
                lines << l;
        return lines;
    };
    const QStringList before = others(serverCards().value(QStringLiteral("佐藤 花子")));
    ASSERT_GE(before.size(), 10);
    a.put(QStringLiteral("佐藤 花子"), QStringLiteral("080-3"), QStringLiteral("新しい\r\nメモ"));
    a.sync();
    const QString card = serverCards().value(QStringLiteral("佐藤 花子"));
    EXPECT_EQ(others(card), before);
    QString unfolded = card;
    unfolded.replace(QLatin1String("\r\n "), QString());
    EXPECT_TRUE(unfolded.contains(QLatin1String("UID:p-uid")));
    EXPECT_TRUE(unfolded.contains(QLatin1String("VERSION:3.0")));
    EXPECT_TRUE(unfolded.contains(QLatin1String("TEL;TYPE=CELL:080-3")));
    EXPECT_EQ(serverEntries()[QStringLiteral("佐藤 花子")],
              (Shown{QStringLiteral("080-3"), QStringLiteral("新しい\r\nメモ")}));
}

// Changes made by another writer of the file (plain SQL, as the sqlite3 shell
// does) are found by comparison with what was last synced.
TEST_F(SyncFlow, ChangesByAnyWriterTravel) {
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("x"));
    a.sync();
    a.sql(QStringLiteral("UPDATE 個人2 SET 内容 = ? WHERE 名前 = ?"),
          {QStringLiteral("shell"), QStringLiteral("A")});
    EXPECT_EQ(a.sync().changedThere, QStringList{QStringLiteral("A")});
    EXPECT_EQ(serverEntries()[QStringLiteral("A")].memo, QStringLiteral("shell"));
}

// Names are unique here only: equal names in the list's order get a suffix
// here while the server's FN stays; a nameless card takes ORG, EMAIL or a
// placeholder; a rename on the server renames the entry.
TEST_F(SyncFlow, NamesOfCards) {
    Folder a;
    a.account(book_);
    phonePut(QStringLiteral("1.vcf"),
             phoneCard(QStringLiteral("u1"), QStringLiteral("タナカ"), QStringLiteral("1"), {}));
    phonePut(QStringLiteral("2.vcf"),
             phoneCard(QStringLiteral("u2"), QStringLiteral("ﾀﾅｶ"), QStringLiteral("2"), {}));
    phonePut(QStringLiteral("3.vcf"),
             QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u3\r\nFN:\r\nN:;;;;\r\n"
                        "ORG:株式会社 見本;営業部\r\nEND:VCARD\r\n"));
    phonePut(QStringLiteral("4.vcf"), QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u4\r\nFN:\r\n"
                                                 "EMAIL:who@example.jp\r\nEND:VCARD\r\n"));
    phonePut(QStringLiteral("5.vcf"),
             QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u5\r\nFN:\r\nTEL:5\r\nEND:VCARD\r\n"));
    a.sync();
    const Entries here = a.entries();
    QStringList names;
    for (const auto& e : here) names << e.first;
    names.sort();
    QStringList expected{QStringLiteral("(名前なし)"), QStringLiteral("who@example.jp"),
                         QStringLiteral("株式会社 見本 営業部")};
    // Which of the two equal names came first is the listing's order; one has the suffix.
    const QString plain =
        here.count(QStringLiteral("タナカ")) ? QStringLiteral("タナカ") : QStringLiteral("ﾀﾅｶ");
    const QString other =
        plain == QStringLiteral("タナカ") ? QStringLiteral("ﾀﾅｶ") : QStringLiteral("タナカ");
    expected << plain << other + QStringLiteral(" (2)");
    expected.sort();
    EXPECT_EQ(names, expected);
    // The server's names stay as they were.
    EXPECT_TRUE(serverCards().contains(QStringLiteral("タナカ")));
    EXPECT_TRUE(serverCards().contains(QStringLiteral("ﾀﾅｶ")));

    phonePut(QStringLiteral("5.vcf"),
             QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u5\r\nFN:改名 後\r\nTEL:5\r\n"
                        "END:VCARD\r\n"));
    EXPECT_EQ(a.sync().changedHere.size(), 1);
    EXPECT_TRUE(a.entries().count(QStringLiteral("改名 後")));
    EXPECT_FALSE(a.entries().count(QStringLiteral("(名前なし)")));
    // An edit of a suffixed entry keeps the server's FN.
    a.put(other + QStringLiteral(" (2)"), QStringLiteral("22"), QString());
    a.sync();
    EXPECT_EQ(serverEntries()[other].phone, QStringLiteral("22"));
}

}  // namespace
}  // namespace adr::test
