/*
 * Finds the chosen folder through the installed provider, or through the last folder that provider
 * reported once it is gone. One mutex guards the whole record. The provider itself is asked
 * outside the lock, so its answer may take time or come back into this class without blocking on
 * the mutex.
 */
#include "TolvaCore/Foundation/ExternalFolderProviding.h"

#include <mutex>

namespace Tolva {

namespace {

struct Installation {
    std::mutex mutex;
    std::weak_ptr<const ExternalFolderProviding> provider;
    const ExternalFolderProviding* address = nullptr; // to know the provider in its destructor
    std::optional<QUrl> leftFolder;
};

Installation& installation()
{
    // Never destroyed: a worker asking for the folder while the process ends must find it whole.
    static Installation* const held = new Installation;
    return *held;
}

} // namespace

std::optional<QUrl> ExternalFolderProviding::chosenFolder()
{
    // Declared outside the locked block: should this become the last owner, the provider is
    // destroyed after the mutex is free, and its destructor can still call remember().
    std::shared_ptr<const ExternalFolderProviding> provider;
    {
        const std::lock_guard lock(installation().mutex);
        provider = installation().provider.lock();
        if (!provider)
            return installation().leftFolder;
    }
    return provider->currentFolderURL();
}

void ExternalFolderProviding::install(std::weak_ptr<const ExternalFolderProviding> provider)
{
    const std::lock_guard lock(installation().mutex);
    installation().address = provider.lock().get();
    installation().provider = std::move(provider);
    installation().leftFolder.reset();
}

void ExternalFolderProviding::remember(const ExternalFolderProviding& provider, std::optional<QUrl> folder)
{
    const std::lock_guard lock(installation().mutex);
    // A provider that has been replaced no longer matches, so its late report cannot overwrite the
    // record of the current one.
    if (installation().address == &provider)
        installation().leftFolder = std::move(folder);
}

} // namespace Tolva
