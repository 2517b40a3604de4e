#include "Tolva/Nearby/AppLibrarySource.h"

#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaCore/Library/Library.h"

#include <stdexcept>

namespace Tolva {

AppLibrarySource::AppLibrarySource(std::weak_ptr<Library> library) : library_(std::move(library)) {}

std::shared_ptr<Library> AppLibrarySource::library() const
{
    std::shared_ptr<Library> library = library_.lock();
    if (!library)
        throw std::runtime_error("the library is closed");
    return library;
}

QByteArray AppLibrarySource::libraryPayload()
{
    return library()->jsonWriter().writeLibraryJSON(false);
}

LibraryManifest AppLibrarySource::manifest(bool includeHidden)
{
    return LocalLibraryManifest::make(*library(), includeHidden);
}

std::optional<QImage> AppLibrarySource::artwork(const QUrl&)
{
    return std::nullopt;
}

} // namespace Tolva
