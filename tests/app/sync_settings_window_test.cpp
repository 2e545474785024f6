#include "app/sync_settings_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

#include "base/globals.h"
#include "fixtures.h"
#include "store/connection.h"
#include "store/sync/sync_tables.h"
#include "sync/sync_error.h"
#include "sync_fakes.h"

// The account window that `kojin --sync-settings` opens, offscreen, with the
// server check played by a fake.
namespace adr::test {
namespace {

const QUrl kBook(QStringLiteral("https://dav.example.org/dav/はなこ/contacts/"));

class SettingsWindow : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        createDatabase();
    }
    void TearDown() override {
        window.reset();
        ProgramTest::TearDown();
    }
    SyncSettingsWindow& open() {
        window = std::make_unique<SyncSettingsWindow>(
            secrets, [this](const QUrl& url, const QString& user, const QString& password,
                            const QString& book) {
                checks.push_back({url.toString(), user, password, book});
                onScreenThread = QThread::currentThread() == qApp->thread();
                if (!failure.isEmpty()) throw SyncError(failure);
                if (found) return *found;
                return AccountFound{kBook, QStringLiteral("連絡先"), {QStringLiteral("連絡先")}};
            });
        window->show();
        return *window;
    }
    // Types the account and presses the save button; waits for the check.
    bool save(const QString& url, const QString& user, const QString& password,
              const QString& book = QString()) {
        window->urlBox()->setText(url);
        window->userBox()->setText(user);
        window->passwordBox()->setText(password);
        window->bookBox()->setEditText(book);
        QSignalSpy done(window.get(), &SyncSettingsWindow::checked);
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        return done.size() == 1 || done.wait(5000);
    }
    std::optional<SyncAccount> stored() {
        Connection db = Connection::open(DB_CONNECT);
        return readSyncAccount(db);
    }

    struct Check {
        QString url, user, password, book;
    };
    FakeSecrets secrets;
    std::vector<Check> checks;
    std::atomic<bool> onScreenThread{true};
    QString failure;
    std::optional<AccountFound> found;
    std::unique_ptr<SyncSettingsWindow> window;
};

TEST_F(SettingsWindow, ACheckedAccountIsRecordedAndItsPasswordGoesToTheSecretStoreOnly) {
    open();
    EXPECT_EQ(window->passwordBox()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(window->forgetButton()->isEnabled()) << "no account yet";
    ASSERT_TRUE(save(QStringLiteral("https://dav.example.org/"), QStringLiteral("はなこ"),
                     QStringLiteral("パス😀word"), QStringLiteral("contacts")));
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_FALSE(onScreenThread) << "the window never waits for the server";
    EXPECT_EQ(checks[0].user, QStringLiteral("はなこ"));
    EXPECT_EQ(checks[0].password, QStringLiteral("パス😀word"));
    EXPECT_EQ(checks[0].book, QStringLiteral("contacts"));

    const std::optional<SyncAccount> account = stored();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->url, QStringLiteral("https://dav.example.org/"));
    EXPECT_EQ(account->user, QStringLiteral("はなこ"));
    EXPECT_EQ(account->book, kBook.toString());
    EXPECT_EQ(secrets.kept.value(secretKey(account->url, account->user)),
              QStringLiteral("パス😀word"));
    EXPECT_FALSE(fileBytes(path(QStringLiteral("ADO_個人.MDB"))).contains("word"))
        << "no password in the data file";
    EXPECT_TRUE(window->passwordBox()->text().isEmpty());
    EXPECT_TRUE(window->forgetButton()->isEnabled());
    EXPECT_EQ(window->bookBox()->currentText(), QStringLiteral("連絡先"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("保存しました")));
}

TEST_F(SettingsWindow, SeveralBooksAreOfferedAndNothingIsSavedUntilOneIsChosen) {
    const QStringList books = {QStringLiteral("家族"), QStringLiteral("仕事")};
    found = AccountFound{QUrl(), QString(), books};
    open();
    ASSERT_TRUE(save(QStringLiteral("https://dav.example.org/"), QStringLiteral("はなこ"),
                     QStringLiteral("合言葉")));
    EXPECT_FALSE(stored());
    EXPECT_TRUE(secrets.kept.isEmpty());
    ASSERT_EQ(window->bookBox()->count(), 2);
    EXPECT_EQ(window->bookBox()->itemText(0), QStringLiteral("家族"));
    EXPECT_EQ(window->bookBox()->itemText(1), QStringLiteral("仕事"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("家族、仕事")));

    const QUrl work(QStringLiteral("https://dav.example.org/dav/はなこ/work/"));
    found = AccountFound{work, QStringLiteral("仕事"), books};
    window->bookBox()->setCurrentIndex(1);
    ASSERT_TRUE(save(QStringLiteral("https://dav.example.org/"), QStringLiteral("はなこ"),
                     QStringLiteral("合言葉"), QStringLiteral("仕事")));
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[1].book, QStringLiteral("仕事"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->book, work.toString());
}

TEST_F(SettingsWindow, AFailedCheckSavesNothingAndSaysWhy) {
    failure = QStringLiteral("ユーザー名かパスワードが違います");
    open();
    ASSERT_TRUE(save(QStringLiteral("https://dav.example.org/"), QStringLiteral("はなこ"),
                     QStringLiteral("違う")));
    EXPECT_FALSE(stored());
    EXPECT_TRUE(secrets.kept.isEmpty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(failure));
    EXPECT_TRUE(window->statusLabel()->text().contains(failure));
    EXPECT_TRUE(window->saveButton()->isEnabled()) << "it can be tried again";
}

// Refused before anything is sent: the password would travel readable.
TEST_F(SettingsWindow, WhatCannotBeCheckedIsRefusedBeforeTheServerIsAsked) {
    const struct {
        const char *url, *user, *password;
    } cases[] = {
        {"http://dav.example.org/", "はなこ", "x"},
        {"ftp://dav.example.org/", "はなこ", "x"},
        {"", "はなこ", "x"},
        {"https://dav.example.org/", "", "x"},
        {"https://dav.example.org/", "はなこ", ""},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        messages.shown.clear();
        window->urlBox()->setText(QString::fromUtf8(c.url));
        window->userBox()->setText(QString::fromUtf8(c.user));
        window->passwordBox()->setText(QString::fromUtf8(c.password));
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        EXPECT_FALSE(window->checking());
        EXPECT_EQ(messages.shown.size(), 1u);
    }
    EXPECT_TRUE(checks.empty());
    EXPECT_FALSE(stored());
}

TEST_F(SettingsWindow, AnAccountOnFileIsShownAndAnEmptyPasswordKeepsTheStoredOne) {
    {
        Connection db = Connection::open(DB_CONNECT);
        writeSyncAccount(db, SyncAccount{QStringLiteral("https://dav.example.org/"),
                                         QStringLiteral("はなこ"),
                                         kBook.toString(),
                                         {},
                                         {}});
    }
    secrets.kept.insert(
        secretKey(QStringLiteral("https://dav.example.org/"), QStringLiteral("はなこ")),
        QStringLiteral("保存済み"));
    open();
    EXPECT_EQ(window->urlBox()->text(), QStringLiteral("https://dav.example.org/"));
    EXPECT_EQ(window->userBox()->text(), QStringLiteral("はなこ"));
    EXPECT_TRUE(window->passwordBox()->text().isEmpty());
    EXPECT_EQ(window->bookBox()->currentText(), QStringLiteral("contacts"));
    EXPECT_TRUE(window->forgetButton()->isEnabled());

    QSignalSpy done(window.get(), &SyncSettingsWindow::checked);
    QTest::mouseClick(window->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(done.wait(5000));
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].password, QStringLiteral("保存済み"));
    EXPECT_EQ(checks[0].book, QStringLiteral("contacts"));
}

// Another server: what was synced with the old one says nothing of the new one.
TEST_F(SettingsWindow, AnotherServerForgetsTheOldSyncStateAndPassword) {
    const QString oldUrl = QStringLiteral("https://old.example.org/");
    {
        Connection db = Connection::open(DB_CONNECT);
        writeSyncAccount(
            db, SyncAccount{
                    oldUrl, QStringLiteral("はなこ"), oldUrl + QStringLiteral("book/"), {}, {}});
        writeSyncMarks(db, QStringLiteral("token-1"), QStringLiteral("ctag-1"));
    }
    secrets.kept.insert(secretKey(oldUrl, QStringLiteral("はなこ")), QStringLiteral("古い"));
    open();
    ASSERT_TRUE(save(QStringLiteral("https://dav.example.org/"), QStringLiteral("はなこ"),
                     QStringLiteral("新しい")));
    const std::optional<SyncAccount> account = stored();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->url, QStringLiteral("https://dav.example.org/"));
    EXPECT_TRUE(account->token.isEmpty());
    EXPECT_TRUE(account->ctag.isEmpty());
    EXPECT_FALSE(secrets.kept.contains(secretKey(oldUrl, QStringLiteral("はなこ"))));
}

TEST_F(SettingsWindow, ForgettingAsksThenRemovesTheAccountAndPasswordAndKeepsTheEntries) {
    sql(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES ('山田','03','')"));
    const QString url = QStringLiteral("https://dav.example.org/");
    const QString key = secretKey(url, QStringLiteral("はなこ"));
    {
        Connection db = Connection::open(DB_CONNECT);
        writeSyncAccount(db, SyncAccount{url, QStringLiteral("はなこ"), kBook.toString(), {}, {}});
    }
    secrets.kept.insert(key, QStringLiteral("合言葉"));
    const QStringList entries = column(QStringLiteral("SELECT 名前 FROM 個人2"));
    ASSERT_TRUE(entries.contains(QStringLiteral("山田")));
    open();

    messages.answer(MsgAnswer::Cancel);
    QTest::mouseClick(window->forgetButton(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_TRUE(stored());
    EXPECT_TRUE(secrets.kept.contains(key));

    messages.answer(MsgAnswer::Ok);
    QTest::mouseClick(window->forgetButton(), Qt::LeftButton);
    EXPECT_FALSE(stored());
    EXPECT_FALSE(secrets.kept.contains(key));
    EXPECT_EQ(column(QStringLiteral("SELECT 名前 FROM 個人2")), entries);
    EXPECT_TRUE(window->urlBox()->text().isEmpty());
    EXPECT_FALSE(window->forgetButton()->isEnabled());
}

TEST_F(SettingsWindow, WithoutASecretStoreTheAccountIsSavedAndTheUserTold) {
    secrets.answers = false;
    open();
    ASSERT_TRUE(save(QStringLiteral("https://dav.example.org/"), QStringLiteral("はなこ"),
                     QStringLiteral("合言葉")));
    EXPECT_TRUE(stored());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("パスワードは保存していません")));
}

}  // namespace
}  // namespace adr::test
