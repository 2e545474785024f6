/*
 * Tests the command line for syncing at two levels. One test passes argument lists straight to the
 * parser; the others run the built program as a child process and compare its exit status, its
 * output, the data file and the cards on the test server. The child works in the directory of a
 * Folder object, so it opens the data that the test prepared there. Runs within a test build on
 * each other: the account is stored first, and later runs start from what the earlier ones left.
 */
#include <QFile>
#include <QProcess>

#include "app/command_line.h"
#include "store/connection.h"
#include "store/sync/sync_tables.h"
#include "sync_fixture.h"

namespace adr::test {
namespace {

using Action = CommandLine::Action;

struct ParseCase {
    QStringList args;
    Action action;
};

TEST(SyncCommandLine, ReadsTheSyncOptions) {
    // An option is right or wrong by its company: --sync-book goes with --sync-account but not
    // with --sync, --sync-allow-mass-delete the other way round, and --password-stdin with either
    // but not alone.
    const ParseCase cases[] = {
        {{"--sync-account", "https://dav.example.jp/", "hanako"}, Action::SyncAccount},
        {{"--user-data", "--sync-account", "https://d/", "u", "--sync-book", "仕事",
          "--password-stdin"},
         Action::SyncAccount},
        {{"--sync-account", "--remove"}, Action::SyncRemove},
        {{"--sync"}, Action::Sync},
        {{"--sync", "--password-stdin", "--sync-allow-mass-delete"}, Action::Sync},
        {{"--sync-account", "https://d/"}, Action::Error},            // no user
        {{"--sync-account", "https://d/", "u", "v"}, Action::Error},  // one too many
        {{"--sync-account", "--remove", "u"}, Action::Error},
        {{"--sync", "--sync-book", "x"}, Action::Error},
        {{"--sync-account", "https://d/", "u", "--sync-allow-mass-delete"}, Action::Error},
        {{"--sync", "--sync-account", "https://d/", "u"}, Action::Error},
        {{"--password-stdin"}, Action::Error},
        {{"--sync", "--import", "a.vcf"}, Action::Error},
        {{"--sync", "extra"}, Action::Error},
        {{"--user-data", "--sync-settings"}, Action::SyncSettings},
        {{"--sync-settings", "--sync"}, Action::Error},
    };
    for (const ParseCase& c : cases) {
        const CommandLine line = parseCommandLine(QStringList{QStringLiteral("kojin")} + c.args);
        EXPECT_EQ(line.action, c.action) << c.args.join(' ').toStdString();
        // An error text must be there exactly when the action is Error, so a refused line has
        // something to print and an accepted one carries no message.
        EXPECT_EQ(line.error.isEmpty(), c.action != Action::Error)
            << c.args.join(' ').toStdString();
    }
    const CommandLine full = parseCommandLine(
        {QStringLiteral("kojin"), QStringLiteral("--sync-account"), QStringLiteral("https://d/"),
         QStringLiteral("花子"), QStringLiteral("--sync-book"), QStringLiteral("仕事"),
         QStringLiteral("--password-stdin")});
    EXPECT_EQ(full.syncUrl, QStringLiteral("https://d/"));
    EXPECT_EQ(full.syncUser, QStringLiteral("花子"));
    EXPECT_EQ(full.syncBook, QStringLiteral("仕事"));
    EXPECT_TRUE(full.passwordStdin);
}

// A status of -1 marks a run that crashed, and cannot be mistaken for the exit codes 0, 1 and 2
// that the tests expect.
struct Outcome {
    int status = -1;
    QString out, err;
};

Outcome kojin(const QString& dir, const QStringList& args, const QString& input = {}) {
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No session bus: the secret store does not answer.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("HOME"), dir);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ADR_KOJIN_PATH), args);
    p.waitForStarted();
    p.write(input.toUtf8());
    // Input written before this is still delivered; the close then gives end of file, so a further
    // read ends instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

using SyncCommand = SyncTest;

TEST_F(SyncCommand, AccountThenSyncWithThePasswordOnStandardInput) {
    Folder a;
    a.put(QStringLiteral("山田"), QStringLiteral("1"), {});
    const QString pw = RadicaleServer::password() + u'\n';
    // The server root: the book is found through the principal and chosen by name.
    const QString segment = book_.path().section(u'/', -2, -2);
    // The book path is /user/uuid/, which splits at the slashes into an empty part, user, uuid and
    // an empty part; section -2 is therefore the uuid.
    Outcome r =
        kojin(a.dir(),
              {QStringLiteral("--sync-account"), server_->root().toString(), RadicaleServer::user(),
               QStringLiteral("--sync-book"), segment, QStringLiteral("--password-stdin")},
              pw);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(book_.path())) << r.out.toStdString();
    r = kojin(a.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")}, pw);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("サーバーに追加: 1件\n    山田\n")))
        << r.out.toStdString();
    EXPECT_EQ(serverEntries().size(), 1u);
    r = kojin(a.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")}, pw);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QStringLiteral("同期しました（変更はありません）\n"));

    // The password is nowhere in the data file.
    QFile file(a.dir() + QStringLiteral("/ADO_個人.MDB"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(RadicaleServer::password().toUtf8()));

    // The right password was given to the runs before; success here would mean it had been kept
    // from one of them.
    r = kojin(a.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")},
              QStringLiteral("wrong\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("パスワードが違います"))) << r.err.toStdString();

    r = kojin(a.dir(), {QStringLiteral("--sync-account"), QStringLiteral("--remove")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(a.entries().size(), 1u);
    r = kojin(a.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")}, pw);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("アカウントがありません"))) << r.err.toStdString();
}

TEST_F(SyncCommand, SeveralBooksWithoutAChoiceAreListed) {
    // With the book from SetUp this makes at least two, so the program cannot choose alone and
    // must name the candidates and the option.
    makeBook();
    Folder a;
    const Outcome r = kojin(a.dir(),
                            {QStringLiteral("--sync-account"), server_->root().toString(),
                             RadicaleServer::user(), QStringLiteral("--password-stdin")},
                            RadicaleServer::password() + u'\n');
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--sync-book")));
    EXPECT_TRUE(r.err.contains(book_.path().section(u'/', -2, -2))) << r.err.toStdString();
}

TEST_F(SyncCommand, ThePasswordTravelsOnlyWhereItCannotBeRead) {
    Folder a;
    // Plain http to a public name, another scheme on the loopback address, and plain http to a
    // private network. Plain http on the loopback address is accepted, as the first sync test
    // shows.
    for (const char* url : {"http://dav.example.jp/", "ftp://127.0.0.1/", "http://192.168.1.2/"}) {
        const Outcome r = kojin(a.dir(),
                                {QStringLiteral("--sync-account"), QString::fromLatin1(url),
                                 QStringLiteral("u"), QStringLiteral("--password-stdin")},
                                QStringLiteral("secret\n"));
        EXPECT_EQ(r.status, 1) << url;
        EXPECT_TRUE(r.err.contains(QStringLiteral("https://"))) << r.err.toStdString();
    }
    const Outcome wrong = kojin(a.dir(), {QStringLiteral("--sync-account")});
    // Status 2 stands for a command line that does not parse; a command that was understood but
    // failed gives 1.
    EXPECT_EQ(wrong.status, 2);
}

TEST_F(SyncCommand, AMassDeleteIsRefusedUnlessAllowed) {
    Folder a;
    a.account(book_);
    for (int i = 0; i < 12; ++i) a.put(QStringLiteral("人%1").arg(i), QString::number(i), {});
    // Both sides must agree first: only after this sync does emptying the table count as twelve
    // deletions to send.
    a.sync();
    a.sql(QStringLiteral("DELETE FROM 個人2"));
    const QString pw = RadicaleServer::password() + u'\n';
    Outcome r = kojin(a.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")}, pw);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--sync-allow-mass-delete"))) << r.err.toStdString();
    // The refusal comes before the first DELETE and leaves the deletions pending, so the next run
    // can carry them out.
    EXPECT_EQ(serverEntries().size(), 12u);
    r = kojin(a.dir(),
              {QStringLiteral("--sync"), QStringLiteral("--password-stdin"),
               QStringLiteral("--sync-allow-mass-delete")},
              pw);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("サーバーから削除: 12件")));
    EXPECT_TRUE(serverEntries().empty());
}

}  // namespace
}  // namespace adr::test
