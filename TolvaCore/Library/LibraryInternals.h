#pragma once

// The library's context, for the library's own parts and their tests: callers elsewhere use the verbs of
// Library (scripts/check-includes holds everyone else to that).
#include "TolvaCore/Library/Library.h"

namespace Tolva {

struct LibraryInternals {
    static LibraryContext& context(const Library& library) { return library.context(); }
};

inline LibraryContext& libraryContext(const Library& library) { return LibraryInternals::context(library); }

} // namespace Tolva
