#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "../app/sync_fakes.h"
#include "app/sync_passwords.h"
#include "fixtures.h"
#include "sync/secret_store.h"
#include "sync_fixture.h"

// The account's password in a real secret store: GNOME Keyring on a session bus
// of the test's own, with a login keyring in a temporary home.
namespace adr::test {
namespace {

// One keyring for the whole test program: this process's own connection to the
// session bus, once made, stays with the first bus.
class KeyringSession {
  public:
    // Empty when it runs, else why it cannot.
    QString start() {
        const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (session.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            return QStringLiteral(
                "dbus-daemon, gnome-keyring or libsecret-tools is not installed "
                "(scripts/setup.sh installs them)");
        if (!home_.isValid()) return QStringLiteral("no temporary folder");
        process_.setProcessEnvironment(isolatedEnvironment(home_.path()));
        process_.start(session, {QStringLiteral("--"), QStringLiteral("sh"),
                                 QStringLiteral(ADR_SYNC_TEST_DIR "/keyring_session.sh")});
        if (!process_.waitForStarted()) return QStringLiteral("dbus-run-session did not start");
        process_.write("keyring-password\n");
        while (!process_.canReadLine() && process_.waitForReadyRead(20000)) {
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
        if (address_.isEmpty())
            return QStringLiteral("the keyring did not start: ") +
                   QString::fromUtf8(process_.readAllStandardError());
        return {};
    }
    ~KeyringSession() {
        // Its standard input closed, the script ends, and with it the bus and the daemon.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(2000);
    }
    QString home() const { return home_.path(); }
    QString address() const { return address_; }
    // A program run by the user of this keyring.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = isolatedEnvironment(home_.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        return env;
    }
    // What the keyring holds under the program's name and `key`, read with
    // libsecret's own tool.
    std::optional<QString> lookup(const QString& key) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("secret-tool"),
                {QStringLiteral("lookup"), QStringLiteral("server"),
                 QStringLiteral("org.kojin_kanri.Kojin"), QStringLiteral("user"), key});
        p.waitForFinished(20000);
        if (p.exitCode() != 0) return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput());
    }

  private:
    QTemporaryDir home_;
    QProcess process_;
    QString address_;
};

class KeyringSync : public SyncTest {
  protected:
    static void SetUpTestSuite() {
        SyncTest::SetUpTestSuite();
        keyring_ = new KeyringSession;
        noKeyring_ = keyring_->start();
    }
    static void TearDownTestSuite() {
        delete keyring_;
        keyring_ = nullptr;
        SyncTest::TearDownTestSuite();
    }
    void SetUp() override {
        SyncTest::SetUp();
        if (!noKeyring_.isEmpty()) GTEST_SKIP() << noKeyring_.toStdString();
    }

    static inline KeyringSession* keyring_ = nullptr;
    static inline QString noKeyring_;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files under `dir` that hold `text`.
QStringList filesHolding(const QString& dir, const QByteArray& text) {
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (readAll(file).contains(text)) found.append(file);
    }
    return found;
}

TEST_F(KeyringSync, APasswordGivenOnceIsKeptInTheKeyringAndNowhereElse) {
    const QString user = RadicaleServer::user(), password = RadicaleServer::password();
    // Every form the password could leak in: as typed, and as it goes in a header.
    const QByteArray forms[] = {password.toUtf8(), (user + u':' + password).toUtf8().toBase64()};
    FaultProxy proxy(server_->port());
    const QString url = via(proxy).toString();
    Folder here;
    here.put(QStringLiteral("山田 花子"), QStringLiteral("03-1111-2222"), QString());
    const QProcessEnvironment env = keyring_->environment();

    KojinRun account =
        runKojin(here.dir(),
                 {QStringLiteral("--sync-account"), url, user, QStringLiteral("--password-stdin")},
                 password + u'\n', env);
    ASSERT_EQ(account.status, 0) << account.err.toStdString();
    EXPECT_TRUE(account.out.contains(QStringLiteral("パスワードを鍵束に保存しました")))
        << account.out.toStdString();
    const QString key = secretKey(url, user);
    EXPECT_EQ(keyring_->lookup(key), password);

    // Without --password-stdin the keyring answers. While the sync talks to the
    // server, its command line and environment are looked at.
    qint64 pid = 0;
    QByteArray commandLine, environment;
    proxy.before("REPORT", [&] {
        commandLine = readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
        environment = readAll(QStringLiteral("/proc/%1/environ").arg(pid));
    });
    const KojinRun sync = runKojin(here.dir(), {QStringLiteral("--sync")}, QString(), env, &pid);
    ASSERT_EQ(sync.status, 0) << sync.err.toStdString();
    EXPECT_TRUE(sync.out.contains(QStringLiteral("サーバーに追加: 1件\n    山田 花子\n")))
        << sync.out.toStdString();
    EXPECT_EQ(serverEntries().size(), 1u);
    ASSERT_TRUE(commandLine.contains("--sync")) << "the running program was looked at";
    ASSERT_TRUE(environment.contains("DBUS_SESSION_BUS_ADDRESS="));

    for (const QByteArray& form : forms) {
        const std::string shown = form.toStdString();
        EXPECT_FALSE(commandLine.contains(form)) << shown;
        EXPECT_FALSE(environment.contains(form)) << shown;
        for (const KojinRun& r : {account, sync}) {
            EXPECT_FALSE(r.out.toUtf8().contains(form)) << shown;
            EXPECT_FALSE(r.err.toUtf8().contains(form)) << shown;
        }
        // The data file and folder, and the home with its ~/.config and the keyring's files.
        EXPECT_EQ(filesHolding(here.dir(), form), QStringList()) << shown;
        EXPECT_EQ(filesHolding(keyring_->home(), form), QStringList()) << shown;
    }

    const KojinRun removed = runKojin(
        here.dir(), {QStringLiteral("--sync-account"), QStringLiteral("--remove")}, QString(), env);
    ASSERT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_EQ(keyring_->lookup(key), std::nullopt);

    // The account again without a password: the keyring has none to give.
    ASSERT_EQ(
        runKojin(here.dir(), {QStringLiteral("--sync-account"), url, user}, QString(), env).status,
        0);
    const KojinRun none = runKojin(here.dir(), {QStringLiteral("--sync")}, QString(), env);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, QStringLiteral("kojin: 同期できませんでした: パスワードが鍵束にありません。"
                                       "--password-stdin で渡してください\n"));
}

// Another server or user in its place: the old password does not stay behind.
TEST_F(KeyringSync, AnAccountPutInThePlaceOfAnotherTakesItsPasswordAlong) {
    const QString user = RadicaleServer::user(), password = RadicaleServer::password();
    FaultProxy proxy(server_->port());
    const QString first = book_.toString(), second = via(proxy).toString();
    Folder here;
    const QProcessEnvironment env = keyring_->environment();
    for (const QString& url : {first, second}) {
        const KojinRun r = runKojin(
            here.dir(),
            {QStringLiteral("--sync-account"), url, user, QStringLiteral("--password-stdin")},
            password + u'\n', env);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    EXPECT_EQ(keyring_->lookup(secretKey(first, user)), std::nullopt);
    EXPECT_EQ(keyring_->lookup(secretKey(second, user)), password);
    // The same account again (its book named): its password stays.
    const KojinRun again =
        runKojin(here.dir(), {QStringLiteral("--sync-account"), second, user}, QString(), env);
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(keyring_->lookup(secretKey(second, user)), password);
}

// The open program's side: a kept password is used without asking, one typed is
// stored, and the user hears nothing of a missing keyring.
TEST_F(KeyringSync, TheBackgroundSyncFindsThePasswordInTheKeyring) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyring_->address().toUtf8());
    ScriptedMessages messages;
    setMessageService(&messages);
    const std::unique_ptr<SecretStore> secrets = desktopSecretStore();
    const SyncTarget kept{book_.toString(), RadicaleServer::user()};
    ASSERT_TRUE(secrets->write(secretKey(kept.url, kept.user), RadicaleServer::password()));
    FakePrompt prompt;
    SyncPasswords passwords(*secrets, prompt);
    EXPECT_EQ(passwords.password(kept), RadicaleServer::password());
    EXPECT_TRUE(prompt.asked.empty());

    const SyncTarget typed{book_.toString(), QStringLiteral("花子")};
    prompt.answers.push_back(QStringLiteral("新しい合言葉"));
    EXPECT_EQ(passwords.password(typed), QStringLiteral("新しい合言葉"));
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(keyring_->lookup(secretKey(typed.url, typed.user)), QStringLiteral("新しい合言葉"));
    QApplication::processEvents();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'\n').toStdString();

    secrets->remove(secretKey(typed.url, typed.user));
    EXPECT_EQ(keyring_->lookup(secretKey(typed.url, typed.user)), std::nullopt);
    EXPECT_EQ(secrets->read(secretKey(typed.url, typed.user)), std::nullopt);
    setMessageService(nullptr);
}

}  // namespace
}  // namespace adr::test
