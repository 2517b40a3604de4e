/*
 * Builds the library's errors by pairing a LibraryErrorCode with a readable message. Read and
 * write failures join the operation and the exception's text, decoded as UTF-8, so operation
 * "songs" with cause "disk full" gives "songs failed: disk full". The other factories also return
 * their error, while throwNotBuiltYet throws it.
 */
#include "TolvaCore/Library/Context/LibraryError.h"

namespace Tolva {

LibraryError LibraryError::databaseUnavailable(const QString& operation)
{
    return LibraryError(LibraryErrorCode::databaseUnavailable, operation + QStringLiteral(": no library database"));
}

LibraryError LibraryError::readFailed(const QString& operation, const std::exception& cause)
{
    return LibraryError(LibraryErrorCode::readFailed, operation + QStringLiteral(" failed: ") + QString::fromUtf8(cause.what()));
}

LibraryError LibraryError::writeFailed(const QString& operation, const std::exception& cause)
{
    return LibraryError(LibraryErrorCode::writeFailed, operation + QStringLiteral(" failed: ") + QString::fromUtf8(cause.what()));
}

LibraryError LibraryError::removalRefused(const QString& reason)
{
    return LibraryError(LibraryErrorCode::removalRefused, reason);
}

void LibraryError::throwNotBuiltYet(const char* operation)
{
    throw LibraryError(LibraryErrorCode::notBuiltYet,
                       QStringLiteral("Library.%1 is not built yet").arg(QString::fromUtf8(operation)));
}

} // namespace Tolva
