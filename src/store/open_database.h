#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace adr {

class Connection;

// Opens the current database file and decides whether it is one this program
// can use: it holds the person table, and each settings table is either there
// with the columns the program reads or missing (it is then made anew, with its
// starting row, when first needed). When the start is going to write into the
// file (a table to make, or a name index built under another collator version,
// which is then rebuilt), the file must first pass SQLite's quick check: a
// refused file is never written. Throws DbError naming the reason in the
// user's words.
void checkDatabaseFile();

// The names in the working directory that spell the previous version's file
// and open as a Jet database.
QStringList readableOldFiles();

// Those of readableOldFiles() whose take-over the current file does not
// record: the ones the next start takes over.
QStringList oldFilesToTakeOver();

// A new database file being built under its temporary name in the working
// directory: readable by its owner only, removed unless it is put in place.
class NewDatabaseFile {
  public:
    // Builds the file whole: the tables with their starting rows, and whatever
    // `fill` adds, in one transaction; then syncs it. Throws DbError or
    // FileError (or what `fill` throws); nothing is left behind then.
    NewDatabaseFile(const QString& fileName, const std::function<void(Connection&)>& fill);
    ~NewDatabaseFile();
    NewDatabaseFile(const NewDatabaseFile&) = delete;
    NewDatabaseFile& operator=(const NewDatabaseFile&) = delete;

    const QString& path() const { return path_; }
    // The file has been moved to its final name by the caller.
    void placed() { path_.clear(); }

  private:
    QString path_;
};

// Builds a new database file at `fileName` in the working directory, whole or
// not at all: it is filled under a temporary name and put in place, never
// over an existing file, and never by writing into the final name. `fill` runs
// in the transaction that creates the tables with their starting rows. Returns
// once the file and its folder are on the disk. Throws DbError or FileError
// (or what `fill` throws); no file is left behind then.
void createDatabaseFile(const QString& fileName, const std::function<void(Connection&)>& fill = {});

}  // namespace adr
