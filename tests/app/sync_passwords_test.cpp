#include "app/sync_passwords.h"

#include <QInputDialog>
#include <QLineEdit>

#include "app/password_prompt.h"
#include "fixtures.h"
#include "sync_fakes.h"

// Where the background sync's password comes from and where it goes.
namespace adr::test {
namespace {

class Passwords : public ::testing::Test {
  protected:
    void SetUp() override { setMessageService(&messages); }
    void TearDown() override { setMessageService(nullptr); }
    QString key() const { return secretKey(kTarget.url, kTarget.user); }

    ScriptedMessages messages;
    FakeSecrets secrets;
    FakePrompt prompt;
    SyncPasswords passwords{secrets, prompt};
};

TEST_F(Passwords, AKeptPasswordIsUsedWithoutAsking) {
    secrets.kept.insert(key(), QStringLiteral("pässwörd"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("pässwörd"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("pässwörd"));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(secrets.reads, 1) << "read once for the session";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Passwords, AMissingPasswordIsAskedOnceAndStored) {
    prompt.answers.push_back(QStringLiteral("新しい合言葉"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("新しい合言葉"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("新しい合言葉"));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], kTarget);
    EXPECT_EQ(secrets.kept.value(key()), QStringLiteral("新しい合言葉"));
    QApplication::processEvents();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Passwords, ADeclinedQuestionIsNotAskedAgain) {
    EXPECT_EQ(passwords.password(kTarget), std::nullopt);
    EXPECT_EQ(passwords.password(kTarget), std::nullopt);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(secrets.kept.isEmpty());
}

// No secret store: kept in memory for the session, said once, never asked again.
TEST_F(Passwords, WithoutASecretStoreItLivesInMemoryAndTheUserIsToldOnce) {
    secrets.answers = false;
    prompt.answers.push_back(QStringLiteral("合言葉"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("合言葉"));
    EXPECT_TRUE(messages.shown.empty()) << "told once the sync is on its way";
    passwords.syncFailed();
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("合言葉"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("合言葉"));
    QApplication::processEvents();
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(secrets.kept.isEmpty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("プログラムを閉じるまで")));
}

// The settings window, a process of its own, may have stored another password.
TEST_F(Passwords, AfterAFailedSyncTheSecretStoreIsReadAgain) {
    secrets.kept.insert(key(), QStringLiteral("古い"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("古い"));
    secrets.kept.insert(key(), QStringLiteral("新しい"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("古い"));
    passwords.syncFailed();
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("新しい"));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(Passwords, AnotherAccountStartsAfresh) {
    secrets.kept.insert(key(), QStringLiteral("一つ目"));
    EXPECT_EQ(passwords.password(kTarget), QStringLiteral("一つ目"));
    const SyncTarget other{QStringLiteral("https://other.example.org/"), kTarget.user};
    prompt.answers.push_back(QStringLiteral("二つ目"));
    EXPECT_EQ(passwords.password(other), QStringLiteral("二つ目"));
    EXPECT_EQ(secrets.kept.value(secretKey(other.url, other.user)), QStringLiteral("二つ目"));
    EXPECT_EQ(secrets.kept.value(key()), QStringLiteral("一つ目"));
}

TEST(PasswordBox, MasksWhatIsTypedAndNamesTheAccount) {
    std::unique_ptr<QInputDialog> box(makePasswordDialog(kTarget));
    box->show();
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(box->labelText().contains(kTarget.user));
    EXPECT_TRUE(box->labelText().contains(QStringLiteral("dav.example.org")));
    edit->setText(QStringLiteral("見えない"));
    EXPECT_EQ(box->textValue(), QStringLiteral("見えない"));
    EXPECT_EQ(edit->displayText().contains(QStringLiteral("見えない")), false);
}

}  // namespace
}  // namespace adr::test
