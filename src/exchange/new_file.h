#pragma once

#include <QByteArray>
#include <QString>

namespace adr {

// A file written whole or not at all, readable and writable by its owner only
// (0600). It is written as an unnamed file in the same folder (or, where there
// are none, under the temporary name ".<name>.<pid>.export", which the next
// file made under that name removes once its process is gone) and takes the
// name given, exactly as given, only on commit(), once synced; the folder is
// synced after. A file already there is replaced only when `replace` is set (a
// link is replaced itself, never the file it points to), by a rename from the
// temporary name. Throws ExchangeError naming `path`.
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
    QByteArray temporary_;
    bool replace_;
    bool named_ = false;  // the file is under `temporary_`
    int fd_ = -1;
};

}  // namespace adr
