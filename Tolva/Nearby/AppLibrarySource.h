#pragma once

#include "TolvaCore/Nearby/Transport/MultipeerWorker.h"

#include <memory>

namespace Tolva {

class ImageManager;
class Library;

// This library as nearby devices read it: its wire text and manifest, read off the main thread, and the
// artwork of its visible songs through the image manager. A URL that names no such song gets none, so a
// device cannot have any other file's pictures read.
class AppLibrarySource final : public Multipeer::LocalLibrarySource {
public:
    AppLibrarySource(std::weak_ptr<Library> library, std::weak_ptr<ImageManager> images);

    QByteArray libraryPayload(bool withUserState) override;
    LibraryManifest manifest(bool includeHidden) override;
    void artwork(const QUrl& url, ArtworkDone done) override;

private:
    std::shared_ptr<Library> library() const;

    std::weak_ptr<Library> library_;
    std::weak_ptr<ImageManager> images_;
};

} // namespace Tolva
