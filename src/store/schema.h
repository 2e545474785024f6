#pragma once

#include <QString>
#include <cstdint>

namespace adr {

class Connection;

// Each creates one table with its starting rows over an open connection.
void CREATE_PERSON_TABLE(Connection& db);
void CREATE_SETTING_TABLE(Connection& db);
void CREATE_SETTING2_TABLE(Connection& db);

// The unique index of the person table's names, built or dropped on its own so
// that many rows can be stored first and the index built once over them. Throws
// DbError; building it over a repeated name is a unique violation.
void createPersonNameIndex(Connection& db);
void dropPersonNameIndex(Connection& db);

// Number of rows of a table of the current database. Throws DbError.
std::int64_t GET_COUNT(const QString& table);

// A table name or column name as a quoted SQL identifier.
QString ident(const QString& name);

// The ten colour columns, in role order.
extern const char* const COLOR_COLUMNS[10];

}  // namespace adr
