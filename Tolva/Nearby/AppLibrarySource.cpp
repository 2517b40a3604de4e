/*
 * Answers a nearby device's requests from the local library: its JSON, its manifest, or one song's
 * picture. Every request first turns the weak library pointer into a strong one, and a closed
 * library ends it with an exception. Pictures also need the image manager, which is held weakly
 * too.
 */
#include "Tolva/Nearby/AppLibrarySource.h"

#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Song.h"

#include <stdexcept>

namespace Tolva {

AppLibrarySource::AppLibrarySource(std::weak_ptr<Library> library, std::weak_ptr<ImageManager> images)
    : library_(std::move(library)), images_(std::move(images))
{
}

std::shared_ptr<Library> AppLibrarySource::library() const
{
    // The returned pointer keeps the library alive until the caller's whole expression has
    // finished, even if its owner lets go meanwhile.
    std::shared_ptr<Library> library = library_.lock();
    if (!library)
        throw std::runtime_error("the library is closed");
    return library;
}

QByteArray AppLibrarySource::libraryPayload(bool withUserState)
{
    return library()->jsonWriter().writeLibraryJSON(withUserState);
}

LibraryManifest AppLibrarySource::manifest(bool includeHidden)
{
    return LocalLibraryManifest::make(*library(), includeHidden);
}

void AppLibrarySource::artwork(const QUrl& url, ArtworkDone done)
{
    // Only the exact URL the library sent: a match by file name could answer another song's picture.
    const SongPtr song = library()->search().songWithAssetURL(url);
    const std::shared_ptr<ImageManager> images = images_.lock();
    // A hidden song gets the same empty answer as an unknown URL, so the reply does not reveal
    // that it exists.
    if (!song || song->isHidden() || !images)
        return done(std::nullopt);
    ArtworkRequest request;
    request.kind = ArtworkRequest::Kind::song;
    request.song = song;
    images->image(request, [done = std::move(done)](const std::optional<QImage>& image, const QUrl&) { done(image); });
}

} // namespace Tolva
