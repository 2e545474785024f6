/*
 * Tests the background sync and its settings window against a real CardDAV server that the suite
 * starts once. Each test gets its own address book there and its own database, with a password
 * store in memory and a prompt that only counts its calls. Since the sync runs beside the screens,
 * the tests start it, let the event loop turn until it has stopped, and then compare the list, the
 * messages and the store.
 */
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/screens.h"
#include "app/sync_background.h"
#include "app/sync_settings.h"
#include "base/globals.h"
#include "fixtures.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_grid.h"
#include "screens/list/list_model.h"
#include "store/connection.h"
#include "store/list/person_list.h"
#include "store/sync/sync_tables.h"
#include "sync/secret_store.h"
#include "sync/sync_card.h"
#include "sync_fixture.h"

namespace adr::test {
namespace {

// Keeps passwords in a public hash, so tests can look at what was stored or put a password in
// beforehand.
class MemoryStore final : public SecretStore {
  public:
    std::optional<QString> read(const QString& key) override {
        // A missing key gives no value, which differs from a password kept as empty text.
        if (!kept.contains(key)) return std::nullopt;
        return kept.value(key);
    }
    bool write(const QString& key, const QString& password) override {
        kept.insert(key, password);
        return true;
    }
    void remove(const QString& key) override { kept.remove(key); }
    QHash<QString, QString> kept;
};

class BackgroundSync : public ProgramTest {
  protected:
    static void SetUpTestSuite() {
        // start() returns an empty text when the server can be used, else the reason that every
        // test then gives for being skipped.
        server_ = new RadicaleServer;
        unavailable_ = server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!unavailable_.isEmpty()) GTEST_SKIP() << unavailable_.toStdString();
        ProgramTest::SetUp();
        // Stands in for asking the user: it returns the right password and counts how often it was
        // needed.
        setSyncPasswordSources(&store, [this] {
            ++asked;
            return std::optional<QString>(RadicaleServer::password());
        });
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, where the base class was never set up.
        if (!unavailable_.isEmpty()) return;
        // The sync has to stop before the password sources go, because they refer to store and to
        // this test object.
        STOP_BACKGROUND_SYNC();
        QApplication::processEvents();
        setSyncPasswordSources(nullptr, {});
        ProgramTest::TearDown();
    }
    QUrl newBook() {
        // A running number and the name of the temporary directory make the book's name, so tests
        // sharing the server do not meet in one book.
        const QUrl book = server_->root().resolved(QUrl(QStringLiteral("/%1/%2/").arg(
            RadicaleServer::user(), QString::number(++books_) + dir.path().section(u'/', -1))));
        EXPECT_EQ(http("MKCOL", book,
                       "<?xml version=\"1.0\"?><d:mkcol xmlns:d=\"DAV:\" "
                       "xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop>"
                       "<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>"
                       "</d:prop></d:set></d:mkcol>")
                      .status,
                  201);
        return book;
    }
    // Writes the account straight to the database, with the book's address both as the server
    // address and as the chosen book.
    void account(const QUrl& book) {
        Connection db = Connection::open(DB_CONNECT);
        writeSyncAccount(
            db, SyncAccount{book.toString(), RadicaleServer::user(), book.toString(), {}, {}});
    }
    QString currentName() {
        AdrList* list = ADR_LIST_FORM();
        return list->personList().name(list->grid()->currentIndex().row());
    }

    static inline RadicaleServer* server_ = nullptr;
    static inline QString unavailable_;
    static inline int books_ = 0;
    MemoryStore store;
    int asked = 0;
};

// A sync at start: the password is asked once and kept; the card from the
// server arrives and the list is rebuilt standing on the row it stood on.
TEST_F(BackgroundSync, AtStartWithoutWaitingAndOnTheSameRow) {
    createDatabase();
    const QUrl book = newBook();
    account(book);
    ASSERT_EQ(http("PUT", book.resolved(QUrl(QStringLiteral("p.vcf"))),
                   phoneCard(QStringLiteral("p"), QStringLiteral("ｱｱｱ 電話から"),
                             QStringLiteral("1"), {}),
                   {{"Content-Type", "text/vcard"}})
                  .status,
              201);
    startProgram();
    AdrList* list = ADR_LIST_FORM();
    ASSERT_NE(list, nullptr);
    // Taken before the sync: one more row is expected afterwards, the card put on the server
    // above.
    const int rows = list->model()->rowCount();
    list->grid()->setCurrentIndex(list->model()->index(3, 1));
    // The name is remembered and not the row number, as the new card may move the rows.
    const QString before = currentName();

    START_BACKGROUND_SYNC();
    // The screens go on while it runs.
    EXPECT_TRUE(backgroundSyncRunning());
    // Waits for the rebuilt list too, and fetches the form anew on each try instead of using the
    // pointer from before the sync.
    QTRY_VERIFY_WITH_TIMEOUT(
        !backgroundSyncRunning() && asked == 1 && ADR_LIST_FORM()->model()->rowCount() == rows + 1,
        20000);
    EXPECT_EQ(currentName(), before);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(store.kept.size(), 1);
    EXPECT_TRUE(messages.shown.empty());
    // The server ends with the local persons and the card it had, so the sync went both ways.
    EXPECT_EQ(QDir(server_->folderOf(book)).entryList({QStringLiteral("*.vcf")}).size(), rows + 1);

    // Later syncs use the kept password.
    SYNC_SOON();
    QTRY_VERIFY_WITH_TIMEOUT(!backgroundSyncRunning(), 20000);
    EXPECT_EQ(asked, 1);
}

// A failure is shown once, not again until a sync has succeeded.
TEST_F(BackgroundSync, AFailureIsShownOnce) {
    createDatabase();
    QUrl book = newBook();
    QUrl nowhere = book;
    nowhere.setPort(1);  // nothing listens there
    account(nowhere);
    // With the password already kept, no prompt is needed, and asked must still be 0 at the end.
    store.write(secretKey(nowhere.toString(), RadicaleServer::user()), RadicaleServer::password());
    startProgram();
    START_BACKGROUND_SYNC();
    QTRY_VERIFY_WITH_TIMEOUT(!backgroundSyncRunning(), 20000);
    SYNC_SOON();
    QTRY_VERIFY_WITH_TIMEOUT(!backgroundSyncRunning(), 20000);
    // Two syncs have failed by now, but only the first may have shown a box.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("同期できませんでした")));
    EXPECT_EQ(asked, 0);
}

// The settings window checks the account on the server, keeps the password
// in the secret store and not in the data file; 削除 forgets them.
TEST_F(BackgroundSync, TheSettingsWindowStoresAndForgetsTheAccount) {
    createDatabase();
    const QUrl book = newBook();
    SyncSettings window(store);
    EXPECT_EQ(window.passwordBox()->echoMode(), QLineEdit::Password);
    window.urlBox()->setText(server_->root().toString());
    window.userBox()->setText(RadicaleServer::user());
    // The path ends in a slash, so its last section is empty and the one before it is the book's
    // name: "/user/1abc/" gives "1abc".
    window.bookBox()->setText(book.path().section(u'/', -2, -2));
    window.passwordBox()->setText(QStringLiteral("wrong"));
    window.storeButton()->click();
    // The wrong password must be reported in the window; the same click with the right one then
    // succeeds.
    EXPECT_TRUE(window.status().contains(QStringLiteral("パスワードが違います")))
        << window.status().toStdString();
    window.passwordBox()->setText(RadicaleServer::password());
    window.storeButton()->click();
    EXPECT_TRUE(window.status().contains(book.path())) << window.status().toStdString();
    // Once stored, the password no longer stands in the window.
    EXPECT_TRUE(window.passwordBox()->text().isEmpty());
    {
        Connection db = Connection::open(DB_CONNECT);
        const auto account = readSyncAccount(db);
        ASSERT_TRUE(account);
        EXPECT_EQ(QUrl(account->book).path(), book.path());
        // The key is made from the stored address and user, so a later sync can find the password
        // from the account alone.
        EXPECT_EQ(store.kept.value(secretKey(account->url, account->user)),
                  RadicaleServer::password());
    }
    QFile file(path(QStringLiteral("ADO_個人.MDB")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(RadicaleServer::password().toUtf8()));

    // Asked first; cancelled, nothing goes.
    messages.answer(MsgAnswer::Cancel);
    window.removeButton()->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
    // After Cancel the password is still kept; the second click, answered with OK, removes it
    // together with the account.
    EXPECT_EQ(store.kept.size(), 1);
    messages.answer(MsgAnswer::Ok);
    window.removeButton()->click();
    Connection db = Connection::open(DB_CONNECT);
    EXPECT_FALSE(readSyncAccount(db));
    EXPECT_TRUE(store.kept.isEmpty());
}

}  // namespace
}  // namespace adr::test
