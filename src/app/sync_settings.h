#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace adr {

class SecretStore;

// The small window `kojin --sync-settings` opens: the server's URL, the user,
// the address book and the password (masked). 保存 checks the account on the
// server, finds the book and keeps the password in the secret store; 削除
// forgets account, password and sync records (the entries stay).
class SyncSettings : public QDialog {
    Q_OBJECT
  public:
    explicit SyncSettings(SecretStore& secrets, QWidget* parent = nullptr);

    QLineEdit* urlBox() const { return url_; }
    QLineEdit* userBox() const { return user_; }
    QLineEdit* bookBox() const { return book_; }
    QLineEdit* passwordBox() const { return password_; }
    QPushButton* storeButton() const { return store_; }
    QPushButton* removeButton() const { return remove_; }
    // What the last step did, or why it failed.
    QString status() const;

  private:
    void load();
    void storeAccount();
    void removeAccount();

    SecretStore& secrets_;
    QLineEdit* url_;
    QLineEdit* user_;
    QLineEdit* book_;
    QLineEdit* password_;
    QPushButton* store_;
    QPushButton* remove_;
    QLabel* status_;
};

// Runs the window for the data file of the working directory; the exit status.
int runSyncSettings();

}  // namespace adr
