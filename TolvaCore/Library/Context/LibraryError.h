#pragma once

#include "VeskKitCore/Error.h"

#include <QString>

#include <functional>
#include <optional>

namespace Tolva {

enum class LibraryErrorCode {
    databaseUnavailable, // closed for a restore, or it could not be opened
    readFailed,          // a database read failed; never to be taken for an empty library
    writeFailed,         // a database write failed
    removalRefused,      // a safeguard refused to remove songs; nothing was removed
    notBuiltYet,         // an operation whose body has not been written yet
};

// The failures of the library object towards its own callers inside the core.
class LibraryError : public VeskKitCore::ErrorOf<LibraryErrorCode> {
public:
    using ErrorOf::ErrorOf;

    static LibraryError databaseUnavailable(const QString& operation);
    static LibraryError readFailed(const QString& operation, const std::exception& cause);
    static LibraryError writeFailed(const QString& operation, const std::exception& cause);
    static LibraryError removalRefused(const QString& reason);
    [[noreturn]] static void throwNotBuiltYet(const char* operation);
};

// The end of a write: no failure when it was stored.
using LibraryWriteCompletion = std::function<void(const std::optional<LibraryError>& failure)>;

} // namespace Tolva
