/*
 * Lets the user enter a sync account and records it only after a check has accepted it.
 * checkAndSave() validates the boxes and runs the check on a worker thread; the thread's finished
 * signal brings control back to the window, which reports a failure, asks for a choice among
 * several books or goes on to saveChecked(). The account goes into the database, the password into
 * the secret store under a key made of server URL and user. thread_ is set just while a check is
 * pending, and hasAccount_ decides whether the delete button works. The globals must be filled
 * before the window is built, because loading reads them.
 */
#include "app/sync_settings_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "app/main_window.h"
#include "base/globals.h"
#include "base/messages.h"
#include "store/connection.h"
#include "store/db_error.h"
#include "store/file_names.h"
#include "store/jet_reader.h"
#include "store/open_database.h"
#include "store/sync/sync_tables.h"
#include "sync/carddav_book.h"
#include "sync/dav_client.h"
#include "sync/secret_store.h"
#include "sync/sync_error.h"
#include "ui/busy_cursor.h"

namespace adr {

namespace {

// What the address book box shows of a book's URL: its last path segment,
// which the discovery takes as a name.
QString bookSegment(const QString& url) {
    QString path = QUrl(url).path();
    while (path.endsWith(u'/')) path.chop(1);
    return path.section(u'/', -1);
}

// Carries the result from the worker thread to the window. The worker fills it before it finishes
// and the window reads it afterwards, so it needs no lock. An empty `failure` means that the check
// did not throw.
struct CheckAnswer {
    AccountFound found;
    QString failure;
};

}  // namespace

// The client is built inside the returned function, so it lives on whichever thread runs the
// check. A SyncError passes through to the caller.
AccountCheck serverAccountCheck() {
    return [](const QUrl& url, const QString& user, const QString& password, const QString& book) {
        DavClient client(user, password);
        AccountFound found;
        const std::vector<AddressBookInfo> books = findAddressBooks(client, url);
        for (const AddressBookInfo& b : books) found.choices << b.label;
        // Several books and no name: the empty `book` tells the window to ask. With one book or
        // none listed, discoverBook() gets the empty name and decides.
        if (book.isEmpty() && books.size() > 1) return found;
        found.book = discoverBook(client, url, book);
        // A provisional name, replaced below when the book's URL is among those listed: typing
        // "contacts" may thus end with the label the server gives that book.
        found.label = book.isEmpty() ? QStringLiteral("個人情報") : book;  // where it was made
        for (const AddressBookInfo& b : books)
            if (b.url == found.book) found.label = b.label;
        // A book missing from the first listing is added, so the label is one of the choices in
        // every complete answer.
        if (!found.choices.contains(found.label)) found.choices << found.label;
        return found;
    };
}

SyncSettingsWindow::SyncSettingsWindow(SecretStore& secrets, AccountCheck check, QWidget* parent)
    : QWidget(parent),
      secrets_(secrets),
      check_(std::move(check)),
      url_(new QLineEdit(this)),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      book_(new QComboBox(this)),
      save_(new QPushButton(QStringLiteral("確認して保存"), this)),
      forget_(new QPushButton(QStringLiteral("アカウントを削除"), this)),
      close_(new QPushButton(QStringLiteral("閉じる"), this)),
      status_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("%1 - 同期の設定").arg(APP_TITLE()));
    setWindowIcon(programIcon());
    url_->setPlaceholderText(QStringLiteral("https://example.com/"));
    password_->setEchoMode(QLineEdit::Password);
    book_->setEditable(true);
    book_->lineEdit()->setPlaceholderText(QStringLiteral("空欄のときは自動で選びます"));
    status_->setWordWrap(true);
    // Room for a whole server URL.
    url_->setMinimumWidth(url_->fontMetrics().horizontalAdvance(u'x') * 44);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("サーバーの URL"), url_);
    form->addRow(QStringLiteral("ユーザー名"), user_);
    form->addRow(QStringLiteral("パスワード"), password_);
    form->addRow(QStringLiteral("アドレス帳"), book_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_);
    buttons->addWidget(forget_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    save_->setDefault(true);

    connect(save_, &QPushButton::clicked, this, &SyncSettingsWindow::checkAndSave);
    // Default buttons act on Enter inside a QDialog, and this is a plain QWidget, so Enter in
    // these boxes needs its own connection.
    for (QLineEdit* box : {url_, user_, password_})
        connect(box, &QLineEdit::returnPressed, this, &SyncSettingsWindow::checkAndSave);
    connect(forget_, &QPushButton::clicked, this, &SyncSettingsWindow::forgetAccount);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    // Comes last because it writes into the boxes, the delete button and the status line set up
    // above.
    loadAccount();
}

SyncSettingsWindow::~SyncSettingsWindow() {
    if (thread_) {
        // The disconnect keeps the finished handler from running on a window that is going away.
        // The wait then lasts until a running check returns, because a QThread must not be deleted
        // while it runs; it has no parent that would delete it.
        thread_->disconnect(this);
        thread_->wait();
        delete thread_;
    }
    password_->clear();
}

void SyncSettingsWindow::loadAccount() {
    std::optional<SyncAccount> account;
    try {
        Connection db = Connection::open(DB_CONNECT);
        account = readSyncAccount(db);
    } catch (const DbError& e) {
        // The error text also marks the failure for the test below, which would otherwise replace
        // it with the "no account yet" message.
        status_->setText(QStringLiteral("%1を読めません（%2）").arg(DB_FILE, e.reason()));
    }
    hasAccount_ = account.has_value();
    forget_->setEnabled(hasAccount_);
    if (!account) {
        if (status_->text().isEmpty())
            status_->setText(QStringLiteral("同期のアカウントはまだありません"));
        return;
    }
    url_->setText(account->url);
    user_->setText(account->user);
    // The stored password is never put in the box; leaving the box empty makes checkAndSave() look
    // it up.
    password_->setPlaceholderText(QStringLiteral("変えないときは空欄"));
    if (!account->book.isEmpty()) book_->setEditText(bookSegment(account->book));
    status_->setText(QStringLiteral("このアカウントと同期しています"));
}

void SyncSettingsWindow::setChecking(bool on) {
    // The close button is left out, so the window can be closed during a check.
    for (QWidget* w :
         std::initializer_list<QWidget*>{url_, user_, password_, book_, save_, forget_})
        w->setEnabled(!on);
    // The loop has just enabled the delete button along with the rest; without an account it must
    // go back to disabled.
    if (!on) forget_->setEnabled(hasAccount_);
    if (on) status_->setText(QStringLiteral("サーバーに確かめています…"));
}

void SyncSettingsWindow::checkAndSave() {
    // One check at a time: a second one would overwrite the pointer to the running thread.
    if (thread_) return;
    const QUrl url = QUrl::fromUserInput(url_->text().trimmed());
    const QString user = user_->text().trimmed();
    const QString book = book_->currentText().trimmed();
    if (url_->text().trimmed().isEmpty() || user.isEmpty()) {
        MSG(QStringLiteral("サーバーの URL とユーザー名を入れてください"));
        return;
    }
    if (const QString why = DavClient::refusal(url); !why.isEmpty()) {
        MSG(why);
        return;
    }
    QString password = password_->text();
    if (password.isEmpty()) {
        // Unchanged: the one kept for this account.
        if (std::optional<QString> kept = secrets_.read(secretKey(url.toString(), user)))
            password = *kept;
    }
    if (password.isEmpty()) {
        MSG(QStringLiteral("パスワードを入れてください"));
        return;
    }
    auto answer = std::make_shared<CheckAnswer>();
    // Everything is captured by value and no widget is touched, since widgets belong to the
    // user-interface thread. The shared pointer keeps the answer alive for both sides.
    thread_ = QThread::create([check = check_, url, user, password, book, answer] {
        try {
            answer->found = check(url, user, password, book);
        } catch (const SyncError& e) {
            answer->failure = e.reason();
        }
    });
    // With `this` as context the handler runs on the window's thread. The signal is emitted
    // shortly before the thread has really ended, hence the wait before the delete. thread_ is
    // cleared before the message boxes and checked(), so a new check can start from there.
    connect(thread_, &QThread::finished, this, [this, url, user, password, answer]() mutable {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        setChecking(false);
        if (!answer->failure.isEmpty()) {
            status_->setText(QStringLiteral("確認できませんでした: %1").arg(answer->failure));
            MSG(QStringLiteral("サーバーで確認できませんでした\r\n%1\r\n\r\n何も保存していません")
                    .arg(answer->failure));
            emit checked(false);
        } else if (answer->found.book.isEmpty()) {
            offerChoices(answer->found.choices, QString());
            status_->setText(QStringLiteral("アドレス帳を選んでください"));
            MSG(QStringLiteral("アドレス帳が複数あります。アドレス帳の欄で選んでから、"
                               "もう一度「確認して保存」を押してください\r\n\r\n%1")
                    .arg(answer->found.choices.join(QStringLiteral("、"))));
            emit checked(false);
        } else {
            saveChecked(url, user, password, answer->found);
        }
        password.fill(u'\0');
    });
    // Set before the start, so the boxes are already locked when the check begins.
    setChecking(true);
    thread_->start();
}

void SyncSettingsWindow::offerChoices(const QStringList& choices, const QString& chosen) {
    book_->clear();
    book_->addItems(choices);
    // Filling an empty combo box selects its first item. Setting the text last shows `chosen`
    // instead; left out, the first book would look chosen and the next save would take it.
    book_->setEditText(chosen);
}

void SyncSettingsWindow::saveChecked(const QUrl& url, const QString& user, const QString& password,
                                     const AccountFound& found) {
    const SyncAccount account{url.toString(), user, found.book.toString(), QString(), QString()};
    try {
        Connection db = Connection::open(DB_CONNECT);
        Transaction t(db);
        const std::optional<SyncAccount> before = readSyncAccount(db);
        // Another server or book: what was synced with the old one says nothing here.
        if (before && (before->url != account.url || before->user != account.user ||
                       before->book != account.book)) {
            removeSyncAccount(db);
            // A change of book alone keeps the secret, because the key does not contain the book.
            if (before->url != account.url || before->user != account.user)
                secrets_.remove(secretKey(before->url, before->user));
        }
        writeSyncAccount(db, account);
        t.commit();
    } catch (const DbError& e) {
        status_->setText(QStringLiteral("保存できませんでした"));
        MSG(QStringLiteral("%1に保存できませんでした（%2）").arg(DB_FILE, e.reason()));
        emit checked(false);
        return;
    }
    // Written after the commit, so a failed database save does not store the new password. A
    // refusal by the store does not undo the account: it changes the message, and checked(true)
    // still follows.
    const bool kept = secrets_.write(secretKey(account.url, account.user), password);
    password_->clear();
    password_->setPlaceholderText(QStringLiteral("変えないときは空欄"));
    offerChoices(found.choices, found.label);
    hasAccount_ = true;
    forget_->setEnabled(true);
    status_->setText(QStringLiteral("保存しました（アドレス帳「%1」）").arg(found.label));
    MSG(kept ? QStringLiteral("アカウントを確認して保存しました")
             : QStringLiteral("アカウントを確認して保存しました\r\n\r\n"
                              "パスワードを保存できる鍵束が見つからないため、"
                              "パスワードは保存していません。同期のときに尋ねます"));
    emit checked(true);
}

void SyncSettingsWindow::forgetAccount() {
    if (MSG(QStringLiteral("同期のアカウントとパスワードを削除します\r\n"
                           "項目はそのまま残ります"),
            MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    try {
        Connection db = Connection::open(DB_CONNECT);
        // Read before the removal, because URL and user are needed afterwards to build the
        // secret's key.
        const std::optional<SyncAccount> account = readSyncAccount(db);
        Transaction t(db);
        removeSyncAccount(db);
        t.commit();
        // After the commit: if the database step fails, the account stays and so does its
        // password.
        if (account) secrets_.remove(secretKey(account->url, account->user));
    } catch (const DbError& e) {
        MSG(QStringLiteral("%1から削除できませんでした（%2）").arg(DB_FILE, e.reason()));
        return;
    }
    url_->clear();
    user_->clear();
    password_->clear();
    password_->setPlaceholderText(QString());
    book_->setEditText(QString());
    hasAccount_ = false;
    forget_->setEnabled(false);
    status_->setText(QStringLiteral("アカウントを削除しました"));
}

int runSyncSettings() {
    initGlobals();
    const std::optional<QString> file = findInWorkingDir(DB_FILE);
    if (!file) {
        MSG(QStringLiteral("%1がありません。一度プログラムを起動してから設定してください")
                .arg(DB_FILE));
        return 1;
    }
    // Tested before checkDatabaseFile(), so that a file in the older format gets advice on
    // converting it and not a plain open error.
    if (looksLikeJetFile(*file)) {
        MSG(QStringLiteral("%1は以前の形式のままです。一度プログラムを起動して"
                           "新しい形式に変換してから設定してください")
                .arg(DB_FILE));
        return 1;
    }
    try {
        checkDatabaseFile();
    } catch (const DbError& e) {
        MSG(QStringLiteral("%1を開けません（%2）").arg(DB_FILE, e.reason()));
        return 1;
    }
    installBusyCursor();
    // Declared before the window and so destroyed after it, as the window keeps a reference to the
    // store.
    std::unique_ptr<SecretStore> secrets = desktopSecretStore();
    SyncSettingsWindow window(*secrets, serverAccountCheck());
    window.show();
    return QApplication::exec();
}

}  // namespace adr
