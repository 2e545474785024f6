/*
 * Shows a window that records, replaces or removes the sync account. Opening it fills the fields
 * from the data file; storing and removing then each open their own connection and report in the
 * status line, so an error of the server or the data file leaves the window open. Storing looks up
 * the address book with the typed credentials, commits the account and only then touches the
 * secret store. Removing keeps the same order, data file first.
 */
#include "app/sync_settings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "base/globals.h"
#include "base/messages.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/file_names.h"
#include "store/sync/sync_tables.h"
#include "sync/carddav_book.h"
#include "sync/dav_client.h"
#include "sync/secret_store.h"
#include "sync/sync_error.h"

namespace adr {

SyncSettings::SyncSettings(SecretStore& secrets, QWidget* parent)
    : QDialog(parent),
      secrets_(secrets),
      url_(new QLineEdit(this)),
      user_(new QLineEdit(this)),
      book_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      store_(new QPushButton(QStringLiteral("保存"), this)),
      remove_(new QPushButton(QStringLiteral("削除"), this)),
      status_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("同期の設定 - %1").arg(APP_TITLE()));
    password_->setEchoMode(QLineEdit::Password);
    url_->setPlaceholderText(QStringLiteral("https://dav.example.jp/"));
    book_->setPlaceholderText(QStringLiteral("一つだけなら空欄"));
    status_->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("サーバーの URL:"), url_);
    form->addRow(QStringLiteral("ユーザー名:"), user_);
    form->addRow(QStringLiteral("アドレス帳:"), book_);
    form->addRow(QStringLiteral("パスワード:"), password_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(store_, QDialogButtonBox::AcceptRole);
    buttons->addButton(remove_, QDialogButtonBox::DestructiveRole);
    buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    // 保存 and 削除 do their step and leave the window open.
    connect(store_, &QPushButton::clicked, this, &SyncSettings::storeAccount);
    connect(remove_, &QPushButton::clicked, this, &SyncSettings::removeAccount);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Comes last, since it writes into the widgets set up above.
    load();
}

QString SyncSettings::status() const { return status_->text(); }

void SyncSettings::load() {
    try {
        Connection db = Connection::open(DB_CONNECT);
        // Without an account the fields stay empty. The recorded book is shown in the status line,
        // not put in its field, and the password is not loaded, so it must be typed again for each
        // change.
        if (const auto a = readSyncAccount(db)) {
            url_->setText(a->url);
            user_->setText(a->user);
            status_->setText(QStringLiteral("アドレス帳: %1").arg(a->book));
        }
    } catch (const DbError& e) {
        status_->setText(QStringLiteral("%1を開けません（%2）").arg(DB_FILE, e.reason()));
    }
}

void SyncSettings::storeAccount() {
    const QUrl url = QUrl::fromUserInput(url_->text().trimmed());
    const QString user = user_->text().trimmed();
    // Not trimmed like the others: a space may belong to the password.
    QString password = password_->text();
    if (user.isEmpty() || password.isEmpty()) {
        status_->setText(QStringLiteral("ユーザー名とパスワードを入れてください"));
        return;
    }
    try {
        if (const QString why = DavClient::refusal(url); !why.isEmpty()) throw SyncError(why);
        DavClient client(user, password);
        // Done before the data file is opened: a failed lookup leaves the recorded account as it
        // was, and no transaction waits for the server.
        const QUrl book = discoverBook(client, url, book_->text().trimmed());
        Connection db = Connection::open(DB_CONNECT);
        Transaction t(db);
        const auto before = readSyncAccount(db);
        // Storing the same address, user and book again, as when only the password is new, skips
        // the removal.
        if (before && (before->url != url.toString() || before->user != user ||
                       before->book != book.toString()))
            removeSyncAccount(db);
        writeSyncAccount(db, SyncAccount{url.toString(), user, book.toString(), {}, {}});
        t.commit();
        // After the commit, so a failing data file leaves the secret store alone. A failure here
        // does not undo the account; the status line then says the password will be asked for.
        const bool kept = secrets_.write(secretKey(url.toString(), user), password);
        status_->setText(QStringLiteral("保存しました。アドレス帳: %1").arg(book.toString()) +
                         (kept ? QString()
                               : QStringLiteral("\n鍵束が使えないため、パスワードは同期のときに"
                                                "尋ねます")));
    } catch (const SyncError& e) {
        status_->setText(QStringLiteral("保存できませんでした: %1").arg(e.reason()));
    } catch (const DbError& e) {
        status_->setText(QStringLiteral("%1に書き込めません（%2）").arg(DB_FILE, e.reason()));
    }
    // Reached after success and failure alike, so the password is typed anew for the next try; the
    // early return above leaves the field as it is.
    password.fill(u'\0');
    password_->clear();
}

void SyncSettings::removeAccount() {
    if (MSG(QStringLiteral(
                "同期のアカウントとパスワードを削除しますか？\r\n項目はそのまま残ります"),
            MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    try {
        Connection db = Connection::open(DB_CONNECT);
        // Read first: after the removal the key of the stored password could no longer be formed.
        const auto account = readSyncAccount(db);
        Transaction t(db);
        removeSyncAccount(db);
        t.commit();
        if (account) secrets_.remove(secretKey(account->url, account->user));
        url_->clear();
        user_->clear();
        book_->clear();
        status_->setText(
            QStringLiteral("同期のアカウントを削除しました（項目はそのまま残っています）"));
    } catch (const DbError& e) {
        status_->setText(QStringLiteral("%1に書き込めません（%2）").arg(DB_FILE, e.reason()));
    }
}

int runSyncSettings() {
    initGlobals();
    // The window does not create the data file, so there must be one before it opens.
    if (!findInWorkingDir(DB_FILE)) {
        MSG(QStringLiteral("%1がありません。先にプログラムを起動して作ってください").arg(DB_FILE));
        return 1;
    }
    // Declared before the window, which keeps a reference to it, and so outlives it.
    std::unique_ptr<SecretStore> secrets = desktopSecretStore();
    SyncSettings window(*secrets);
    window.exec();
    return 0;
}

}  // namespace adr
