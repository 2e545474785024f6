#pragma once

#include <QString>
#include <stdexcept>

namespace adr {

// What a failed file operation's errno means, in words the user reads.
QString fileErrorReason(int err);

// A file step that failed: the errno and the file it concerns.
class FileError : public std::runtime_error {
  public:
    FileError(int err, const QString& file);
    int error() const { return err_; }
    const QString& file() const { return file_; }
    QString reason() const { return fileErrorReason(err_); }

  private:
    int err_;
    QString file_;
};

// Renames `from` to `to` without ever replacing a file at `to`; 0 or the errno.
int renameNoReplace(const QString& from, const QString& to);

}  // namespace adr
