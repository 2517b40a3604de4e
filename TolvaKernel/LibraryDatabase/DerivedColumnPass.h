#pragma once

#include "TolvaKernel/LibraryDatabase/ParallelRowPass.h"

#include <SQLiteCpp/Database.h>

#include <string>

namespace Tolva::DerivedColumnPass {

// Brings every song's derived columns (see LibrarySchema::derivedColumnNames) to their values from its
// texts under the language and collation in use, writing only the rows that differ. The values are
// computed on every core; a row whose searchable or sortable title differs is rewritten by the SQL
// functions, one whose order key alone differs gets the key computed here. Only the rows of `rowids` are
// read. Answers the rows written.
int rewriteWhereDiffer(SQLite::Database& db, ParallelRowPass::Rowids rowids = {});

} // namespace Tolva::DerivedColumnPass
