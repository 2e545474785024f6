#pragma once

#include <QString>
#include <optional>

#include "app/sync_runner.h"

class QInputDialog;

namespace adr {

// Asks the user for the account's password.
class PasswordPrompt {
  public:
    virtual ~PasswordPrompt() = default;
    // Nothing when the user cancels.
    virtual std::optional<QString> ask(const SyncTarget& target) = 0;
};

// A modal box over the program's window whose text box masks what is typed.
std::unique_ptr<PasswordPrompt> passwordBox();

// The box passwordBox() shows, for `target` (the caller owns it).
QInputDialog* makePasswordDialog(const SyncTarget& target);

}  // namespace adr
