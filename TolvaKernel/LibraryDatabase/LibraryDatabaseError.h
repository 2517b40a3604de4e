#pragma once

#include "VeskKitCore/Error.h"

#include <QString>

namespace SQLite {
class Exception;
}

namespace Tolva {

class DatabasePoolError;

enum class LibraryDatabaseErrorCode {
    statementFailed,     // SQLite refused a statement (syntax, I/O, a full disk, ...)
    constraintViolation, // a UNIQUE, CHECK, NOT NULL or foreign-key constraint
    busy,                // the database stayed locked beyond the busy timeout
    decodingFailed,      // a row lacks a required column or holds an unreadable value
    invalidArgument,     // the caller passed something the operation refuses
    closed,              // the database was closed (checkpoint, restore) before the call
    stopped,             // work that may be stopped was asked to stop; nothing of it was stored
};

// A failure of one library database operation; the message starts with the operation's name.
class LibraryDatabaseError : public VeskKitCore::ErrorOf<LibraryDatabaseErrorCode> {
public:
    LibraryDatabaseError(LibraryDatabaseErrorCode code, const QString& operation, const QString& detail,
                         int sqliteResultCode = 0);

    static LibraryDatabaseError wrapping(const char* operation, const SQLite::Exception& error);
    static LibraryDatabaseError wrapping(const char* operation, const DatabasePoolError& error);

    const QString& operation() const { return operation_; }
    // SQLite's extended result code, 0 when the failure did not come from SQLite.
    int sqliteResultCode() const { return sqliteResultCode_; }

private:
    QString operation_;
    int sqliteResultCode_;
};

} // namespace Tolva
