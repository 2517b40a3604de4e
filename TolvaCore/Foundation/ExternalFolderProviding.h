#pragma once

#include <QUrl>

#include <optional>

namespace Tolva {

// The library folder the user chose, as the external-folder manager knows it. The manager installs
// itself here; until it does, no folder is known.
class ExternalFolderProviding {
public:
    virtual ~ExternalFolderProviding() = default;

    // Reading has no side effects; callable from any thread.
    virtual std::optional<QUrl> currentFolderURL() const = 0;

    static const ExternalFolderProviding& shared();
    // nullptr goes back to knowing no folder. The provider must outlive its installation.
    static void install(const ExternalFolderProviding* provider);
};

} // namespace Tolva
