#pragma once

#include "TolvaCore/Nearby/Transport/MultipeerWorker.h"

#include <memory>

namespace Tolva {

class Library;

// This library as nearby devices read it: its wire text and manifest, read off the main thread. Artwork
// is not offered yet: each request is answered as having none.
class AppLibrarySource final : public Multipeer::LocalLibrarySource {
public:
    explicit AppLibrarySource(std::weak_ptr<Library> library);

    QByteArray libraryPayload() override;
    LibraryManifest manifest(bool includeHidden) override;
    std::optional<QImage> artwork(const QUrl& url) override;

private:
    std::shared_ptr<Library> library() const;

    std::weak_ptr<Library> library_;
};

} // namespace Tolva
