#pragma once

#include <QUrl>

#include <memory>
#include <optional>

namespace Tolva {

// The library folder the user chose, as the external-folder manager knows it. The launch's manager is
// installed here, held weakly, so that the kernel's music folder follows it; until one is, no folder is
// known.
class ExternalFolderProviding {
public:
    virtual ~ExternalFolderProviding() = default;

    // Reading has no side effects; callable from any thread.
    virtual std::optional<QUrl> currentFolderURL() const = 0;

    // The installed provider's folder, from any thread. Once that provider is gone, the folder it last
    // knew: a worker still resolving files as the program ends must not take the default folder for
    // the chosen one.
    static std::optional<QUrl> chosenFolder();
    // An empty pointer goes back to knowing no folder.
    static void install(std::weak_ptr<const ExternalFolderProviding> provider);

protected:
    // The provider tells each folder it takes; the latest stands in for it once it is gone, if it is the
    // one installed.
    static void remember(const ExternalFolderProviding& provider, std::optional<QUrl> folder);
};

} // namespace Tolva
