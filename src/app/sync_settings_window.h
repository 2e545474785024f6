#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace adr {

class SecretStore;

// What the server said of an account.
struct AccountFound {
    QUrl book;            // empty: several books and none chosen
    QString label;        // the book's name
    QStringList choices;  // the names of the account's books
};

// Finds the address book the account reaches (throws SyncError); runs on a
// thread of its own, so the window keeps answering while the server is asked.
using AccountCheck = std::function<AccountFound(const QUrl& url, const QString& user,
                                                const QString& password, const QString& book)>;
// Asks the server: the books the account reaches, the one chosen by name (or the
// only one), and a book made where there is none.
AccountCheck serverAccountCheck();

// The sync account of the data file in the working directory: server URL,
// user, password and address book; checked with the server before it is
// saved. The password goes to the secret store only.
class SyncSettingsWindow : public QWidget {
    Q_OBJECT
  public:
    SyncSettingsWindow(SecretStore& secrets, AccountCheck check, QWidget* parent = nullptr);
    ~SyncSettingsWindow() override;

    QLineEdit* urlBox() const { return url_; }
    QLineEdit* userBox() const { return user_; }
    QLineEdit* passwordBox() const { return password_; }
    QComboBox* bookBox() const { return book_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* forgetButton() const { return forget_; }
    QLabel* statusLabel() const { return status_; }
    bool checking() const { return thread_ != nullptr; }

    // Checks the typed account with the server, then records it.
    void checkAndSave();
    // Forgets the account and its password; the entries stay.
    void forgetAccount();

  signals:
    // A check is over (saved or not).
    void checked(bool saved);

  private:
    void loadAccount();
    void setChecking(bool on);
    void offerChoices(const QStringList& choices, const QString& chosen);
    void saveChecked(const QUrl& url, const QString& user, const QString& password,
                     const AccountFound& found);

    SecretStore& secrets_;
    AccountCheck check_;
    QLineEdit* url_;
    QLineEdit* user_;
    QLineEdit* password_;
    QComboBox* book_;
    QPushButton* save_;
    QPushButton* forget_;
    QPushButton* close_;
    QLabel* status_;
    QThread* thread_ = nullptr;
    bool hasAccount_ = false;
};

// `kojin --sync-settings`: the window over the data file of the working
// directory, until it is closed. The exit status.
int runSyncSettings();

}  // namespace adr
