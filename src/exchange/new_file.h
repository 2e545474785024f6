#pragma once

#include <QByteArray>
#include <QString>

namespace adr {

// A file written whole or not at all, readable and writable by its owner only
// (0600). It is written under a temporary name in the same folder and takes
// the name given, exactly as given, only on commit(); a file already there is
// replaced only when `replace` is set (a link is replaced itself, never the
// file it points to). Throws ExchangeError naming `path`.
class NewFile {
  public:
    NewFile(const QString& path, bool replace);
    ~NewFile();  // removes the temporary file unless committed
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void write(const QByteArray& bytes);
    void commit();

  private:
    [[noreturn]] void fail(int err);

    QString path_;
    QByteArray temp_;
    bool replace_;
    int fd_ = -1;
};

}  // namespace adr
