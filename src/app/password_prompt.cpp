/*
 * Asks for the sync password in a masked modal box and hands the typed text back as an optional,
 * with the dialog in a QPointer to notice when it is destroyed during the wait.
 */
#include "app/password_prompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/messages.h"

namespace adr {

namespace {

class PasswordBox final : public PasswordPrompt {
  public:
    std::optional<QString> ask(const SyncTarget& target) override {
        QPointer<QInputDialog> box = makePasswordDialog(target);
        const bool ok = box->exec() == QDialog::Accepted;
        // exec() runs a nested event loop in which the parent can be destroyed and take the box
        // with it; that counts as a cancel.
        if (!box) return std::nullopt;
        std::optional<QString> password;
        if (ok) password = box->textValue();
        box->setTextValue(QString());
        delete box;
        return password;
    }
};

}  // namespace

QInputDialog* makePasswordDialog(const SyncTarget& target) {
    auto* box = new QInputDialog(ADR_MAIN_FORM() ? static_cast<QWidget*>(ADR_MAIN_FORM())
                                                 : QApplication::activeWindow());
    box->setWindowTitle(APP_TITLE());
    box->setInputMode(QInputDialog::TextInput);
    box->setTextEchoMode(QLineEdit::Password);
    // Both values go in with one arg() call, so a percent sequence in the address is not taken for
    // the user's place.
    box->setLabelText(
        QStringLiteral("サーバーと同期するパスワードを入れてください\n"
                       "サーバー: %1\nユーザー: %2")
            .arg(QUrl(target.url).toDisplayString(QUrl::RemoveUserInfo), target.user));
    box->setOkButtonText(QStringLiteral("OK"));
    box->setCancelButtonText(QStringLiteral("キャンセル"));
    return box;
}

std::unique_ptr<PasswordPrompt> passwordBox() { return std::make_unique<PasswordBox>(); }

}  // namespace adr
