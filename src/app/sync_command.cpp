/*
 * Carries out one sync command from the command line and turns its outcome into printed text and
 * an exit code. The data file is checked first, then one connection is opened and handed to the
 * step for the chosen action, which returns the text to print. Steps report trouble by throwing
 * SyncError or DbError, and both become a message on standard error at the end. A sync stopped for
 * too many deletions is no exception: it comes back through a flag, so its text also goes to
 * standard error with exit code 1.
 */
#include "app/sync_command.h"

#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/user_data_dir.h"
#include "base/globals.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/file_names.h"
#include "store/jet_reader.h"
#include "store/open_database.h"
#include "store/sync/sync_tables.h"
#include "sync/account_sync.h"
#include "sync/carddav_book.h"
#include "sync/dav_client.h"
#include "sync/secret_store.h"
#include "sync/sync_error.h"

namespace adr {

namespace {

// Reads one line from standard input. The prompt goes to standard error, so it does not mix with
// the summary on standard output.
QString passwordFromStdin() {
    // Typed at a terminal it is not shown.
    termios saved{};
    // Both must hold: piped input has no echo to turn off, and without the saved settings there
    // would be nothing to restore after reading.
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        std::fputs("パスワード: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string text;
    std::getline(std::cin, text);
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the line is ended here.
        std::fputs("\n", stderr);
    }
    // A line piped with Windows line ends keeps its carriage return after getline: "abc\r\n"
    // arrives as "abc\r" and must become "abc".
    if (!text.empty() && text.back() == '\r') text.pop_back();
    QString password = QString::fromStdString(text);
    std::fill(text.begin(), text.end(), '\0');
    return password;
}

void prepareDataFile() {
    const auto existing = findInWorkingDir(DB_FILE);
    if (!existing)
        throw SyncError(
            QStringLiteral("%1が見つかりません（%2）").arg(DB_FILE, QDir::currentPath()));
    // A file in the old format is refused here, not converted: the message sends the user to start
    // the program once for that.
    if (looksLikeJetFile(*existing))
        throw SyncError(QStringLiteral("%1は以前の形式のままです。一度プログラムを起動して"
                                       "新しい形式に変換してから実行してください")
                            .arg(DB_FILE));
    // Rethrown as SyncError, so that the message names the file and reads as a failed sync.
    try {
        checkDatabaseFile();
    } catch (const DbError& e) {
        throw SyncError(QStringLiteral("%1を開けません（%2）").arg(DB_FILE, e.reason()));
    }
}

// No names give no text at all, so the caller can join sections without testing them. With 23
// names the heading says 23, the first 20 follow and the last line counts the other 3.
QString listed(const QString& label, const QStringList& names) {
    if (names.isEmpty()) return {};
    constexpr int kShown = 20;
    QString text = QStringLiteral("  %1: %2件\n").arg(label).arg(names.size());
    for (qsizetype i = 0; i < names.size() && i < kShown; ++i)
        text += QStringLiteral("    %1\n").arg(names[i]);
    if (names.size() > kShown) text += QStringLiteral("    ほか%1件\n").arg(names.size() - kShown);
    return text;
}

QString addAccount(const CommandLine& line, SecretStore& secrets, Connection& db) {
    const QUrl url = QUrl::fromUserInput(line.syncUrl);
    // Checked before the password is asked for; an empty answer means the address is accepted.
    if (const QString why = DavClient::refusal(url); !why.isEmpty()) throw SyncError(why);
    SyncAccount account{url.toString(), line.syncUser, QString(), QString(), QString()};
    QString note;
    // The book is looked up only with a password at hand; otherwise it stays empty in the account.
    if (line.passwordStdin) {
        const QString password = passwordFromStdin();
        DavClient client(line.syncUser, password);
        account.book = discoverBook(client, url, line.syncBook).toString();
        note = secrets.write(secretKey(account.url, account.user), password)
                   ? QStringLiteral("  パスワードを鍵束に保存しました\n")
                   : QStringLiteral(
                         "  鍵束が使えないため、パスワードは保存していません"
                         "（同期のたびに --password-stdin で渡してください）\n");
    }
    // Opened after the typing and the lookup, so no transaction is held while waiting for them.
    // Removing the old account and writing the new one share one commit.
    Transaction t(db);
    // An empty book, as when no password was given, does not count as a change of book.
    const std::optional<SyncAccount> before = readSyncAccount(db);
    // Another server or book: what was synced with the old one says nothing here.
    if (before && (before->url != account.url || before->user != account.user ||
                   (!account.book.isEmpty() && before->book != account.book)))
        removeSyncAccount(db);
    writeSyncAccount(db, account);
    t.commit();
    // The password of the account this one replaces is no use to anyone now.
    if (before && (before->url != account.url || before->user != account.user))
        secrets.remove(secretKey(before->url, before->user));
    // The address is shown without any user name or password that was part of it.
    return QStringLiteral("同期のアカウントを記録しました\n  サーバー: %1\n  ユーザー: %2\n")
               .arg(url.toDisplayString(QUrl::RemoveUserInfo), line.syncUser) +
           (account.book.isEmpty() ? QString()
                                   : QStringLiteral("  アドレス帳: %1\n").arg(account.book)) +
           note;
}

QString removeAccount(SecretStore& secrets, Connection& db) {
    // Read before the removal, since its address and user form the key of the stored password. The
    // password goes only after the commit, so a failing data file leaves it in place.
    const std::optional<SyncAccount> account = readSyncAccount(db);
    Transaction t(db);
    removeSyncAccount(db);
    t.commit();
    if (!account) return QStringLiteral("同期のアカウントはありません\n");
    secrets.remove(secretKey(account->url, account->user));
    return QStringLiteral("同期のアカウントを削除しました（項目はそのまま残っています）\n");
}

QString sync(const CommandLine& line, SecretStore& secrets, Connection& db, bool& stopped) {
    std::optional<SyncAccount> account = readSyncAccount(db);
    if (!account)
        throw SyncError(
            QStringLiteral("同期のアカウントがありません。--sync-account で"
                           "記録してください"));
    std::optional<QString> password;
    // A password given on standard input is used for this run only, and the stored one is then not
    // read.
    if (line.passwordStdin)
        password = passwordFromStdin();
    else
        password = secrets.read(secretKey(account->url, account->user));
    if (!password)
        throw SyncError(
            QStringLiteral("パスワードが鍵束にありません。--password-stdin で"
                           "渡してください"));
    const SyncSummary summary = syncWithAccount(db, *account, *password, line.allowMassDelete);
    password->fill(u'\0');
    if (summary.massDeleteStopped) {
        stopped = true;
        return QStringLiteral(
                   "削除が多すぎるため同期を止めました（こちらで%1件、サーバーで%2件）。"
                   "何も変えていません。このまま削除するには "
                   "--sync-allow-mass-delete を付けてください")
            .arg(summary.wouldDeleteHere)
            .arg(summary.wouldDeleteThere);
    }
    return syncSummaryText(summary);
}

}  // namespace

// A section is empty when its list is, so a sync that only added one entry here prints the
// headline, one heading and one name.
QString syncSummaryText(const SyncSummary& s) {
    if (!s.changedAnything()) return QStringLiteral("同期しました（変更はありません）\n");
    return QStringLiteral("同期しました\n") + listed(QStringLiteral("こちらに追加"), s.addedHere) +
           listed(QStringLiteral("こちらで変更"), s.changedHere) +
           listed(QStringLiteral("こちらで削除"), s.deletedHere) +
           listed(QStringLiteral("サーバーに追加"), s.addedThere) +
           listed(QStringLiteral("サーバーで変更"), s.changedThere) +
           listed(QStringLiteral("サーバーから削除"), s.deletedThere) +
           listed(QStringLiteral("競合（両方の内容を残しました）"), s.conflicts);
}

int runSyncCommand(const CommandLine& line, SecretStore* secrets) {
    initGlobals();
    // Owns the desktop's store until the function returns; `secrets` only points to it.
    std::unique_ptr<SecretStore> desktop;
    if (!secrets) {
        desktop = desktopSecretStore();
        secrets = desktop.get();
    }
    try {
        // Must come before the check of the data file, which looks in the working directory.
        if (line.userData) {
            const QString dir = userDataDir();
            if (!QFileInfo(dir).isDir())
                throw SyncError(QStringLiteral("%1が見つかりません（%2）").arg(DB_FILE, dir));
            if (const auto failure = enterDataDir(dir)) throw SyncError(*failure);
        }
        prepareDataFile();
        // Its own connection: a window open on the same file never waits for the network.
        Connection db = Connection::open(DB_CONNECT);
        bool stopped = false;
        QString text;
        switch (line.action) {
            case CommandLine::Action::SyncAccount: text = addAccount(line, *secrets, db); break;
            case CommandLine::Action::SyncRemove: text = removeAccount(*secrets, db); break;
            // Any action other than the two above ends up as a sync.
            default: text = sync(line, *secrets, db, stopped); break;
        }
        if (stopped) {
            std::fprintf(stderr, "kojin: %s\n", text.toUtf8().constData());
            return 1;
        }
        // Not used as a format string: names of entries may hold a percent sign.
        std::fputs(text.toUtf8().constData(), stdout);
        return 0;
    } catch (const SyncError& e) {
        std::fprintf(stderr, "kojin: 同期できませんでした: %s\n", e.reason().toUtf8().constData());
    } catch (const DbError& e) {
        std::fprintf(stderr, "kojin: %s（%s）\n", DB_FILE.toUtf8().constData(),
                     e.reason().toUtf8().constData());
    }
    return 1;
}

}  // namespace adr
