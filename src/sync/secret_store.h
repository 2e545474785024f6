#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace adr {

// Where the account's password is kept between runs: the desktop's secret
// store. Never the data file, a settings file or the environment.
class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // Nothing when none is kept or no store answers.
    virtual std::optional<QString> read(const QString& account) = 0;
    // False when no store answers.
    virtual bool write(const QString& account, const QString& password) = 0;
    virtual void remove(const QString& account) = 0;
};

// The desktop's secret store, through QtKeychain.
std::unique_ptr<SecretStore> desktopSecretStore();

// The key an account's password is kept under.
QString secretKey(const QString& url, const QString& user);

}  // namespace adr
