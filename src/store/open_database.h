#pragma once

#include <QString>

namespace adr {

// Opens the current database file, creating it after asking when it is
// missing. Returns with the file in place, or ends the program.
void OPEN_DATABASE();

// Builds a new database file at `fileName` in the working directory, whole or
// not at all: it is filled under a temporary name and linked into place, never
// over an existing file. Throws DbError.
void createDatabaseFile(const QString& fileName);

}  // namespace adr
