#include <QDir>
#include <QFile>

#include "store/connection.h"
#include "store/person_store.h"
#include "store/sync/sync_tables.h"
#include "sync/sync_card.h"
#include "sync/sync_error.h"
#include "sync_fixture.h"

// An entry renamed here keeps its card: the same href and UID, every line the
// program does not show, FN (and an N made from the name) changed.
namespace adr::test {
namespace {

using SyncRename = SyncTest;
using Fault = FaultProxy::Fault;

const QString kExtra = QStringLiteral(
    "N:佐藤;花子;;;\r\n"
    "EMAIL;TYPE=HOME:hanako@example.jp\r\n"
    "ADR;TYPE=HOME:;;1-2-3 本町;横浜市;神奈川県;231-0001;日本\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJ\r\n"
    "X-VENDOR-FLAG;X-P=\"a;b\":yes\r\n");

// The card's lines, unfolded, without REV (the server's own form).
QStringList linesOf(const QString& card) {
    QStringList lines;
    for (const QString& l : QString(card)
                                .replace(QLatin1String("\r\n "), QString())
                                .split(QLatin1String("\r\n"), Qt::SkipEmptyParts))
        if (!l.startsWith(QLatin1String("REV"))) lines << l;
    return lines;
}

QStringList cardFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files);
}

// The two ways an entry is renamed here: stored under the new name on the entry
// screen and the old one deleted there, or the name changed in the sqlite3 shell.
enum class How { Screen, Sql };

void rename(Folder& f, How how, const QString& from, const QString& to) {
    f.rename(from, to, how == How::Sql);
}

class RenamedHere : public SyncTest, public ::testing::WithParamInterface<How> {};

TEST_P(RenamedHere, KeepsItsCardAndEveryLine) {
    phonePut(QStringLiteral("p.vcf"),
             phoneCard(QStringLiteral("p-uid"), QStringLiteral("佐藤 花子"),
                       QStringLiteral("080-2"), QStringLiteral("電話から"), kExtra));
    Folder a, b;
    a.account(book_);
    b.account(book_);
    a.sync();
    b.sync();
    const QStringList before = linesOf(serverCards().value(QStringLiteral("佐藤 花子")));
    const QStringList files = cardFiles(server_->folderOf(book_));
    ASSERT_EQ(files.size(), 1);

    rename(a, GetParam(), QStringLiteral("佐藤 花子"), QStringLiteral("鈴木 花子"));
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.changedThere, QStringList{QStringLiteral("鈴木 花子")});
    EXPECT_TRUE(s.deletedThere.isEmpty());
    EXPECT_TRUE(s.addedThere.isEmpty());

    // One card, in the same place, with the same UID and every other line.
    EXPECT_EQ(cardFiles(server_->folderOf(book_)), files);
    const QMap<QString, QString> cards = serverCards();
    ASSERT_EQ(cards.keys(), QStringList{QStringLiteral("鈴木 花子")});
    QStringList expected = before;
    expected.replaceInStrings(QStringLiteral("FN:佐藤 花子"), QStringLiteral("FN:鈴木 花子"));
    expected.replaceInStrings(QStringLiteral("N:佐藤;花子;;;"), QStringLiteral("N:鈴木;花子;;;"));
    EXPECT_EQ(linesOf(cards.first()), expected);
    EXPECT_TRUE(linesOf(cards.first()).contains(QStringLiteral("UID:p-uid")));

    // The other folder sees a rename, not a delete and a new entry.
    const SyncSummary other = b.sync();
    EXPECT_EQ(other.changedHere, QStringList{QStringLiteral("佐藤 花子")});
    EXPECT_TRUE(other.deletedHere.isEmpty());
    EXPECT_TRUE(other.addedHere.isEmpty());
    const Entries renamed{
        {QStringLiteral("鈴木 花子"), {QStringLiteral("080-2"), QStringLiteral("電話から")}}};
    EXPECT_EQ(b.entries(), renamed);
    EXPECT_EQ(a.entries(), renamed);
    b.enter();
    Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
    const std::optional<CardRecord> kept = readCardRecord(db, QStringLiteral("鈴木 花子"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->uid, QStringLiteral("p-uid"));
    EXPECT_TRUE(kept->lines.contains(QStringLiteral("X-VENDOR-FLAG")));
    EXPECT_FALSE(readCardRecord(db, QStringLiteral("佐藤 花子")));
    EXPECT_FALSE(a.sync().changedAnything());
    EXPECT_FALSE(b.sync().changedAnything());
}

INSTANTIATE_TEST_SUITE_P(Sync, RenamedHere, ::testing::Values(How::Screen, How::Sql),
                         [](const auto& p) {
                             return std::string(p.param == How::Screen ? "screen" : "sql");
                         });

// Pairs are one-to-one: where the texts do not tell which entry became which,
// none is paired and the old cards go as deletes, the new entries as new cards.
TEST_F(SyncRename, EqualTextsPairNothing) {
    const struct {
        const char* what;
        QStringList gone, added;
    } cases[] = {
        {"two gone, one new", {QStringLiteral("甲"), QStringLiteral("乙")}, {QStringLiteral("丙")}},
        {"one gone, two new", {QStringLiteral("甲")}, {QStringLiteral("丙"), QStringLiteral("丁")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        book_ = makeBook();
        Folder a;
        a.account(book_);
        for (const QString& n : {QStringLiteral("甲"), QStringLiteral("乙")})
            a.put(n, QStringLiteral("1"), QStringLiteral("同じ"));
        a.sync();
        for (const QString& n : c.gone) a.remove(n);
        for (const QString& n : c.added) a.put(n, QStringLiteral("1"), QStringLiteral("同じ"));
        const SyncSummary s = a.sync();
        EXPECT_TRUE(s.changedThere.isEmpty());
        EXPECT_EQ(s.deletedThere.size(), c.gone.size());
        EXPECT_EQ(s.addedThere.size(), c.added.size());
        EXPECT_EQ(serverEntries(), a.entries());
    }
}

// A card changed on the server meanwhile is no rename: it comes back under its
// name, and the renamed entry goes up as a card of its own.
TEST_F(SyncRename, NotAcrossACardChangedThere) {
    const QUrl url =
        phonePut(QStringLiteral("p.vcf"), phoneCard(QStringLiteral("p-uid"), QStringLiteral("木村"),
                                                    QStringLiteral("1"), QStringLiteral("元")));
    Folder a;
    a.account(book_);
    a.sync();
    rename(a, How::Sql, QStringLiteral("木村"), QStringLiteral("木村 改"));
    phonePut(QStringLiteral("p.vcf"),
             phoneCard(QStringLiteral("p-uid"), QStringLiteral("木村"), QStringLiteral("1"),
                       QStringLiteral("電話で")),
             http("GET", url).etag);
    const SyncSummary s = a.sync();
    EXPECT_EQ(s.addedHere, QStringList{QStringLiteral("木村")});
    EXPECT_EQ(s.addedThere, QStringList{QStringLiteral("木村 改")});
    const Entries expected{
        {QStringLiteral("木村"), {QStringLiteral("1"), QStringLiteral("電話で")}},
        {QStringLiteral("木村 改"), {QStringLiteral("1"), QStringLiteral("元")}}};
    EXPECT_EQ(a.entries(), expected);
    EXPECT_EQ(serverEntries(), expected);
}

// Renames are no deletes: renaming most entries at once does not stop the sync.
TEST_F(SyncRename, TheMassDeleteGuardDoesNotCountRenames) {
    Folder a;
    a.account(book_);
    for (int i = 0; i < 14; ++i)
        a.put(QStringLiteral("人%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i),
              QStringLiteral("m%1").arg(i));
    a.sync();
    const QStringList files = cardFiles(server_->folderOf(book_));
    a.sql(QStringLiteral("UPDATE 個人2 SET 名前 = 名前 || '改' WHERE 名前 < '人12'"));
    const SyncSummary s = a.sync();
    EXPECT_FALSE(s.massDeleteStopped);
    EXPECT_EQ(s.changedThere.size(), 12);
    EXPECT_TRUE(s.deletedThere.isEmpty());
    EXPECT_EQ(cardFiles(server_->folderOf(book_)), files);
    EXPECT_EQ(serverEntries(), a.entries());
    EXPECT_TRUE(a.entries().count(QStringLiteral("人05改")));
}

// A rename whose PUT never got through is sent again by the next sync, to the
// same card.
TEST_F(SyncRename, ARenameCutOffIsFinishedNextTime) {
    phonePut(QStringLiteral("p.vcf"),
             phoneCard(QStringLiteral("p-uid"), QStringLiteral("佐藤 花子"),
                       QStringLiteral("080-2"), QStringLiteral("電話から"), kExtra));
    Folder a;
    a.account(book_);
    a.sync();
    rename(a, How::Screen, QStringLiteral("佐藤 花子"), QStringLiteral("鈴木 花子"));
    FaultProxy proxy(server_->port());
    proxy.arm(Fault::GoAway, "PUT");
    EXPECT_THROW(a.sync(via(proxy)), SyncError);
    a.sync();
    const QMap<QString, QString> cards = serverCards();
    ASSERT_EQ(cards.keys(), QStringList{QStringLiteral("鈴木 花子")});
    EXPECT_TRUE(linesOf(cards.first()).contains(QStringLiteral("UID:p-uid")));
    EXPECT_TRUE(
        linesOf(cards.first()).contains(QStringLiteral("EMAIL;TYPE=HOME:hanako@example.jp")));
    EXPECT_EQ(cardFiles(server_->folderOf(book_)), QStringList{QStringLiteral("p.vcf")});
}

// FN follows the entry's name; N only where it was made from the name.
TEST(SyncCardName, NFollowsOnlyWhereMadeFromTheName) {
    const struct {
        const char* what;
        QString kept;
        QString n;  // the N line written for the new name 鈴木 花子
    } cases[] = {
        {"family and given", QStringLiteral("FN:佐藤 花子\r\nN:佐藤;花子;;;"),
         QStringLiteral("N:鈴木;花子;;;")},
        {"the whole name", QStringLiteral("FN:佐藤 花子\r\nN:佐藤 花子;;;;"),
         QStringLiteral("N:鈴木 花子;;;;")},
        {"the writer's own", QStringLiteral("FN:佐藤 花子\r\nN:サトウ;ハナコ;;;"),
         QStringLiteral("N:サトウ;ハナコ;;;")},
        {"no FN: the name came from N", QStringLiteral("N:佐藤;花子;;;"),
         QStringLiteral("N:鈴木;花子;;;")},
        {"no N", QStringLiteral("FN:佐藤 花子"), QStringLiteral("N:鈴木 花子;;;;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray card = writeServerCard(QStringLiteral("u"), QStringLiteral("鈴木 花子"),
                                                QString(), QString(), c.kept);
        const QStringList lines = linesOf(QString::fromUtf8(card));
        EXPECT_TRUE(lines.contains(c.n)) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("FN:鈴木 花子")));
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^N[;:]"))).size(), 1);
    }
}

}  // namespace
}  // namespace adr::test
