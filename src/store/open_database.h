#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace adr {

class Connection;

// Opens the current database file and checks that it holds the person table.
// Throws DbError.
void checkDatabaseFile();

// The names in the working directory that spell the previous version's file
// and open as a Jet database.
QStringList readableOldFiles();

// Builds a new database file at `fileName` in the working directory, whole or
// not at all: it is filled under a temporary name and put in place, never
// over an existing file. `fill` runs in the transaction that creates the tables
// with their starting rows; whatever it throws leaves no file behind.
// `beforePlacing` runs once the new file is complete, just before it is put in
// place; what it throws also leaves no file. Throws DbError (or what `fill` or
// `beforePlacing` throws).
void createDatabaseFile(const QString& fileName, const std::function<void(Connection&)>& fill = {},
                        const std::function<void()>& beforePlacing = {});

}  // namespace adr
