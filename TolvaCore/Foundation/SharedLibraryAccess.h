#pragma once

#include "TolvaCore/Foundation/LibraryAccess.h"

namespace Tolva::SharedLibraryAccess {

// The library calls answered by the shared library object.
LibraryAccess* existing();
LibraryAccess& shared();

} // namespace Tolva::SharedLibraryAccess
