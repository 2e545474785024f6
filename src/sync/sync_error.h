#pragma once

#include <QString>

namespace adr {

// Why a sync could not go on, for the user. Nothing after the failing step ran.
class SyncError {
  public:
    explicit SyncError(QString reason) : reason_(std::move(reason)) {}
    const QString& reason() const { return reason_; }

  private:
    QString reason_;
};

}  // namespace adr
