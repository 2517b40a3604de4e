/*
 * Turns failures from SQLite and from the connection pool into one library error, which carries a
 * coarse code to branch on and a message of the form "operation: detail".
 */
#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"

#include "TolvaKernel/Database/DatabasePool.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace Tolva {

namespace {

LibraryDatabaseErrorCode codeForSQLite(int resultCode)
{
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067
    // (0x813), and 0x813 & 0xff is 19, SQLITE_CONSTRAINT.
    switch (resultCode & 0xff) {
    case SQLITE_CONSTRAINT:
        return LibraryDatabaseErrorCode::constraintViolation;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LibraryDatabaseErrorCode::busy;
    case SQLITE_INTERRUPT:
        return LibraryDatabaseErrorCode::stopped;
    default:
        return LibraryDatabaseErrorCode::statementFailed;
    }
}

} // namespace

LibraryDatabaseError::LibraryDatabaseError(LibraryDatabaseErrorCode code, const QString& operation,
                                           const QString& detail, int sqliteResultCode)
    : ErrorOf(code, operation + QStringLiteral(": ") + detail), operation_(operation),
      sqliteResultCode_(sqliteResultCode)
{
}

LibraryDatabaseError LibraryDatabaseError::wrapping(const char* operation, const SQLite::Exception& error)
{
    // A negative extended code is stored as 0, which codeForSQLite maps to statementFailed.
    const int resultCode = error.getExtendedErrorCode() >= 0 ? error.getExtendedErrorCode() : 0;
    return LibraryDatabaseError(codeForSQLite(resultCode), QString::fromUtf8(operation), QString::fromUtf8(error.what()),
                                resultCode);
}

LibraryDatabaseError LibraryDatabaseError::wrapping(const char* operation, const DatabasePoolError& error)
{
    // Only a closed pool keeps its own code; other pool failures become statementFailed, with the
    // SQLite code left at its default of 0.
    const auto code = error.code() == DatabasePoolErrorCode::closed ? LibraryDatabaseErrorCode::closed
                                                                     : LibraryDatabaseErrorCode::statementFailed;
    return LibraryDatabaseError(code, QString::fromUtf8(operation), error.message());
}

} // namespace Tolva
