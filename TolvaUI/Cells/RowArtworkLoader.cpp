/*
 * Caches artwork per entity and starts at most one request at a time for each. artwork() returns
 * what the entry holds or asks the provider, whose answer fills the entry and calls the owner's
 * callback. Each request carries a token, which lets an answer be matched to the entry that
 * started it. Entries leave through cancel, reloadAll or eviction, and a later ask then starts
 * afresh.
 */
#include "TolvaUI/Cells/RowArtworkLoader.h"

#include "TolvaCore/Artwork/ArtworkEvents.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <algorithm>
#include <vector>

namespace Tolva {

RowArtworkLoader::RowArtworkLoader(QSizeF size, Arrived arrived, std::size_t capacity, std::shared_ptr<ArtworkProvider> provider)
    : size_(size),
      arrived_(std::move(arrived)),
      capacity_(std::max<std::size_t>(capacity, 1)),
      provider_(provider ? std::move(provider) : std::make_shared<PlaceholderArtworkProvider>()),
      self_(std::make_shared<RowArtworkLoader*>(this))
{
    if (ArtworkEvents* events = provider_->events())
        QObject::connect(events, &ArtworkEvents::updateNeeded, &updates_, [weak = std::weak_ptr<RowArtworkLoader*>(self_)] {
            // Deferred so that the entries are not cleared inside the provider's signal; the weak
            // pointer is checked only when the queued call runs.
            VeskKitCore::onMainQueue([weak] {
                if (auto self = weak.lock())
                    (*self)->reloadAll();
            });
        });
}

RowArtworkLoader::~RowArtworkLoader()
{
    // Released before the cancels, so an answer they might trigger finds no loader to write into.
    self_.reset();
    for (auto& [entity, entry] : entries_)
        if (entry.request)
            entry.request->cancel();
}

QPixmap RowArtworkLoader::artwork(const MediaEntityPtr& entity)
{
    if (!entity)
        return {};
    {
        Entry& entry = entries_[entity];
        entry.lastUse = ++clock_;
        // An entity without artwork is also marked loaded, with a null pixmap, so it is not
        // requested again on every paint.
        if (entry.loaded || entry.request)
            return entry.pixmap;
    }
    const std::uint64_t token = nextToken_++;
    entries_[entity].token = token;
    std::weak_ptr<RowArtworkLoader*> weak = self_;
    MediaEntityPtr key = entity;
    auto request = provider_->requestArtwork(entity, size_, [weak, key, token](const QImage& image) {
        auto self = weak.lock();
        if (!self)
            return;
        RowArtworkLoader& loader = **self;
        auto it = loader.entries_.find(key);
        // After a cancel and a new ask the entry exists again under a newer token, so the older
        // request's answer stops here.
        if (it == loader.entries_.end() || it->second.token != token)
            return;
        it->second.loaded = true;
        it->second.pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
        // The request is finished; it is released after this call returns.
        std::unique_ptr<PendingArtwork> done = std::move(it->second.request);
        // Keeps the request alive past its own callback; destroying it here could delete the
        // object that is still calling.
        VeskKitCore::onMainQueue([done = std::shared_ptr<PendingArtwork>(std::move(done))] {});
        if (loader.arrived_)
            loader.arrived_(key);
    });
    // A provider may answer at once, inside the request: the entry is looked up again.
    auto it = entries_.find(entity);
    // Skipped when the answer already came: storing the request then would make a loaded entry
    // count as running.
    if (it != entries_.end() && it->second.token == token && !it->second.loaded)
        it->second.request = std::move(request);
    // Copied before the eviction, which may erase this very entry and leave the iterator dangling.
    const QPixmap result = it != entries_.end() ? it->second.pixmap : QPixmap();
    evictIfNeeded();
    return result;
}

void RowArtworkLoader::cancel(const MediaEntityPtr& entity)
{
    auto it = entries_.find(entity);
    if (it == entries_.end() || !it->second.request)
        return;
    it->second.request->cancel();
    entries_.erase(it);
}

void RowArtworkLoader::reloadAll()
{
    std::vector<MediaEntityPtr> entities;
    entities.reserve(entries_.size());
    for (auto& [entity, entry] : entries_) {
        if (entry.request)
            entry.request->cancel();
        entities.push_back(entity);
    }
    // Emptied before the owner is told, because its callback may call artwork() and add entries;
    // the loop therefore walks the separate list.
    entries_.clear();
    if (arrived_)
        for (const auto& entity : entities)
            arrived_(entity);
}

std::size_t RowArtworkLoader::runningRequests() const
{
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& pair) { return pair.second.request != nullptr; }));
}

void RowArtworkLoader::evictIfNeeded()
{
    if (entries_.size() <= capacity_)
        return;
    // Drop the least recently asked loaded entries down to three quarters of the capacity.
    std::vector<std::pair<std::uint64_t, MediaEntityPtr>> loaded;
    // Entries with a running request are never evicted, so the cache can stay above its capacity
    // while many are loading.
    for (const auto& [entity, entry] : entries_)
        if (!entry.request)
            loaded.emplace_back(entry.lastUse, entity);
    std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // With a capacity of 100, the 101st entry triggers removal down to 75, so the sort does not
    // run on each new entry.
    const std::size_t target = capacity_ * 3 / 4;
    for (const auto& [use, entity] : loaded) {
        if (entries_.size() <= target)
            break;
        entries_.erase(entity);
    }
}

} // namespace Tolva
