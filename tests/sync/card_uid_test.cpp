#include <QFile>
#include <QRegularExpression>
#include <map>

#include "exchange/export_file.h"
#include "exchange/import_file.h"
#include "store/connection.h"
#include "sync_fixture.h"

namespace adr::test {
namespace {

QByteArray exported(Folder& f, const QString& file) {
    f.enter();
    Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
    exportPersons(db, f.dir() + u'/' + file, ExportOptions{ExchangeFormat::VCard, true});
    QFile in(f.dir() + u'/' + file);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// The UID of each card, by its FN.
std::map<QString, QString> uids(const QByteArray& cards) {
    std::map<QString, QString> out;
    const QRegularExpression fn(QStringLiteral("\r\nFN:([^\r]*)\r\n"));
    const QRegularExpression uid(QStringLiteral("\r\nUID:([^\r]*)\r\n"));
    for (const QString& card :
         QString::fromUtf8(cards).split(QStringLiteral("BEGIN:VCARD"), Qt::SkipEmptyParts))
        out[fn.match(card).captured(1)] = uid.match(card).captured(1);
    return out;
}

// Every exported card has a UID, the same for the same entry at every export,
// and a REV.
TEST(CardUid, TheSameEntryGetsTheSameUidAtEveryExport) {
    Folder a;
    a.put(QStringLiteral("山田"), QStringLiteral("1"), {});
    a.put(QStringLiteral("鈴木"), QString(), QStringLiteral("m"));
    const QByteArray first = exported(a, QStringLiteral("1.vcf"));
    a.put(QStringLiteral("佐藤"), QStringLiteral("3"), {});
    const QByteArray second = exported(a, QStringLiteral("2.vcf"));
    auto one = uids(first), two = uids(second);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 3u);
    const QString yamada = QStringLiteral("山田"), suzuki = QStringLiteral("鈴木");
    EXPECT_FALSE(one[yamada].isEmpty());
    EXPECT_NE(one[yamada], one[suzuki]);
    EXPECT_EQ(two[yamada], one[yamada]);
    EXPECT_EQ(two[suzuki], one[suzuki]);
    EXPECT_EQ(second.count("\r\nREV:"), 3);
    // Another folder with the same entry exports the same UID: a second import
    // into any address book updates instead of doubling.
    Folder b;
    b.put(QStringLiteral("山田"), QStringLiteral("9"), {});
    EXPECT_EQ(uids(exported(b, QStringLiteral("b.vcf")))[yamada], one[yamada]);
}

// An imported card's UID stays with its entry: import then export keeps it.
TEST(CardUid, AnImportedUidIsKept) {
    Folder a;
    QFile card(a.dir() + QStringLiteral("/in.vcf"));
    card.open(QIODevice::WriteOnly);
    card.write(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-card-77\r\nFN:木村\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:無印\r\nEND:VCARD\r\n");
    card.close();
    {
        a.enter();
        Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
        importPersons(db, card.fileName(), ImportOptions{});
    }
    const auto out = uids(exported(a, QStringLiteral("out.vcf")));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at(QStringLiteral("木村")), QStringLiteral("phone-card-77"));
    EXPECT_FALSE(out.at(QStringLiteral("無印")).isEmpty());
    // Imported again with overwrite: still one UID for the entry.
    {
        a.enter();
        Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
        importPersons(db, card.fileName(),
                      ImportOptions{ExchangeFormat::VCard, ImportMode::Overwrite});
    }
    EXPECT_EQ(uids(exported(a, QStringLiteral("again.vcf"))), out);
}

// An export of a file that never synced opens files without the card table.
TEST(CardUid, FilesWithoutTheNewTablesStillExport) {
    Folder a;
    a.put(QStringLiteral("山田"), QStringLiteral("1"), {});
    a.sql(QStringLiteral("DROP TABLE IF EXISTS カード"));
    EXPECT_FALSE(uids(exported(a, QStringLiteral("x.vcf")))[QStringLiteral("山田")].isEmpty());
}

using CardUidSync = SyncTest;

// The sync uses the same identity: a card synced up carries the UID the export gives.
TEST_F(CardUidSync, SyncedCardCarriesTheExportedUid) {
    Folder a;
    a.account(book_);
    a.put(QStringLiteral("山田"), QStringLiteral("1"), {});
    const auto before = uids(exported(a, QStringLiteral("1.vcf")));
    a.sync();
    EXPECT_TRUE(serverCards()
                    .value(QStringLiteral("山田"))
                    .contains(QStringLiteral("UID:") + before.at(QStringLiteral("山田"))));
    EXPECT_EQ(uids(exported(a, QStringLiteral("2.vcf"))), before);
}

}  // namespace
}  // namespace adr::test
