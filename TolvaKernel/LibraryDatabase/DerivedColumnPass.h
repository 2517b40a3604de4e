#pragma once

#include <SQLiteCpp/Database.h>

#include <string>

namespace Tolva::DerivedColumnPass {

// Brings every song's derived columns (see LibrarySchema::derivedColumnNames) to their values from its
// texts under the language and collation in use, writing only the rows that differ. The values are
// computed on every core; a row whose searchable or sortable title differs is rewritten by the SQL
// functions, one whose order key alone differs gets the key computed here. Answers the rows written.
int rewriteWhereDiffer(SQLite::Database& db);
// The same, writing every row and setting `alsoSet` (assignments, "column = expression, ...") in the same
// write, so that a change of every row costs one rewrite of the table instead of two.
int rewriteEveryRow(SQLite::Database& db, const std::string& alsoSet);

} // namespace Tolva::DerivedColumnPass
