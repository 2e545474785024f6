#pragma once

#include <QString>

namespace adr {

class Connection;
class ResultSet;

// The frame's row of the window table: position and size in twips, as text.
// Throws DbError when the table cannot be read (it may be missing).
ResultSet queryWindowRow(Connection& db);
// Creates the window table anew with its starting row. Throws DbError.
void recreateWindowTable(Connection& db);

struct WindowPosition {
    QString left, top, width, height;
};
// Stores the frame's position and size in the window row. Throws DbError.
void storeWindowPosition(Connection& db, const WindowPosition& position);
// Stores the size alone, the position kept as stored. Throws DbError.
void storeWindowSize(Connection& db, const QString& width, const QString& height);

}  // namespace adr
