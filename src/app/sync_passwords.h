#pragma once

#include <QString>
#include <optional>

#include "app/sync_runner.h"

namespace adr {

class PasswordPrompt;
class SecretStore;

// The password of the background sync: from the desktop's secret store, else
// asked once and stored there. Where no secret store answers it is kept in
// this process's memory until the program ends (never in a file), and the user
// is told so once.
class SyncPasswords {
  public:
    SyncPasswords(SecretStore& secrets, PasswordPrompt& prompt);

    // Nothing when the user declined to give it (not asked again this session).
    std::optional<QString> password(const SyncTarget& target);
    // The sync with it failed: the next one reads the secret store again (the
    // settings window may have stored another), unless it lives in memory only.
    void syncFailed();

  private:
    SecretStore& secrets_;
    PasswordPrompt& prompt_;
    std::optional<SyncTarget> target_;
    std::optional<QString> kept_;
    bool declined_ = false;
    bool memoryOnly_ = false;
    bool toldMemoryOnly_ = false;
};

}  // namespace adr
