/*
 * Finds the password for a sync by trying memory, then the secret store, then the user. What is
 * found stays in memory for later syncs until the account changes or a sync fails.
 */
#include "app/sync_passwords.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/password_prompt.h"
#include "base/messages.h"
#include "sync/secret_store.h"

namespace adr {

SyncPasswords::SyncPasswords(SecretStore& secrets, PasswordPrompt& prompt)
    : secrets_(secrets), prompt_(prompt) {}

std::optional<QString> SyncPasswords::password(const SyncTarget& target) {
    if (target_ != target) {
        // Another account: nothing known of this one.
        if (kept_) kept_->fill(u'\0');
        target_ = target;
        kept_.reset();
        declined_ = false;
        memoryOnly_ = false;
    }
    if (kept_) return kept_;
    const QString key = secretKey(target.url, target.user);
    if (std::optional<QString> stored = secrets_.read(key)) {
        kept_ = std::move(stored);
        return kept_;
    }
    // Tested after the secret store, so a password stored there since the refusal is still found.
    if (declined_) return std::nullopt;
    std::optional<QString> typed = prompt_.ask(target);
    if (!typed) {
        declined_ = true;
        return std::nullopt;
    }
    kept_ = std::move(typed);
    memoryOnly_ = !secrets_.write(key, *kept_);
    if (memoryOnly_ && !toldMemoryOnly_) {
        toldMemoryOnly_ = true;
        // Once the sync is on its way: the box need not hold it up.
        QTimer::singleShot(0, qApp, [] {
            MSG(
                QStringLiteral("パスワードを保存できる鍵束が見つかりません。"
                               "パスワードはプログラムを閉じるまでだけ覚えておきます"));
        });
    }
    return kept_;
}

void SyncPasswords::syncFailed() {
    // A password held in memory only is kept: dropping it would bring the question back at the
    // next sync.
    if (memoryOnly_ || !kept_) return;
    kept_->fill(u'\0');
    kept_.reset();
}

}  // namespace adr
