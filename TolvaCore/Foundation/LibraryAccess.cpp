#include "TolvaCore/Foundation/LibraryAccess.h"

#include "TolvaCore/Foundation/InstalledService.h"
#include "TolvaCore/Foundation/SharedLibraryAccess.h"

namespace Tolva {

LibraryAccess* LibraryAccess::installed()
{
    return InstalledService<LibraryAccess>::installed();
}

void LibraryAccess::installForTesting(LibraryAccess* library)
{
    InstalledService<LibraryAccess>::install(library);
}

LibraryAccess* LibraryAccess::existing()
{
    if (LibraryAccess* library = installed())
        return library;
    return SharedLibraryAccess::existing();
}

LibraryAccess& LibraryAccess::shared()
{
    if (LibraryAccess* library = installed())
        return *library;
    return SharedLibraryAccess::shared();
}

} // namespace Tolva
