#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Tolva {

// One live object per key while anything holds it, plus a bounded set of the most recently stored
// objects kept alive by the store itself (least recently stored dropped first).
template <class T>
class IdentityStore {
public:
    explicit IdentityStore(std::size_t warmLimit) : warmLimit_(warmLimit) {}

    std::shared_ptr<T> find(const QString& key) const
    {
        std::lock_guard lock(mutex_);
        const auto found = live_.find(key);
        return found == live_.end() ? nullptr : found->second.lock();
    }

    // The live object of each key (none where there is none), under one lock.
    std::vector<std::shared_ptr<T>> findAll(const std::vector<QString>& keys) const
    {
        std::vector<std::shared_ptr<T>> found;
        found.reserve(keys.size());
        std::lock_guard lock(mutex_);
        for (const QString& key : keys) {
            const auto entry = live_.find(key);
            found.push_back(entry == live_.end() ? nullptr : entry->second.lock());
        }
        return found;
    }

    void store(const QString& key, std::shared_ptr<T> object)
    {
        std::lock_guard lock(mutex_);
        storeLocked(key, std::move(object));
    }

private:
    void storeLocked(const QString& key, std::shared_ptr<T> object)
    {
        live_[key] = object;
        if (const auto found = warmIndex_.find(key); found != warmIndex_.end())
            warm_.erase(found->second);
        warm_.push_front({key, std::move(object)});
        warmIndex_[key] = warm_.begin();
        while (warm_.size() > warmLimit_) {
            warmIndex_.erase(warm_.back().first);
            warm_.pop_back();
        }
        purgeExpiredIfDue();
    }

public:

    // The live object of the key if there is one, else `object` stored under it: two threads making an
    // object for one key end up sharing the first one stored.
    std::shared_ptr<T> intern(const QString& key, std::shared_ptr<T> object)
    {
        std::lock_guard lock(mutex_);
        if (const auto found = live_.find(key); found != live_.end())
            if (auto living = found->second.lock())
                return living;
        storeLocked(key, object);
        return object;
    }

    std::size_t liveEntryCount() const
    {
        std::lock_guard lock(mutex_);
        return live_.size();
    }

private:
    using Warm = std::list<std::pair<QString, std::shared_ptr<T>>>;

    // The live map keeps a key for every object ever stored; sweep released ones whenever it has
    // doubled since the last sweep, which keeps the cost per store constant on average.
    void purgeExpiredIfDue()
    {
        if (live_.size() < std::max<std::size_t>(2 * sizeAfterPurge_, 2 * warmLimit_ + 64))
            return;
        for (auto entry = live_.begin(); entry != live_.end();) {
            if (entry->second.expired())
                entry = live_.erase(entry);
            else
                ++entry;
        }
        sizeAfterPurge_ = live_.size();
    }

    const std::size_t warmLimit_;
    mutable std::mutex mutex_;
    std::unordered_map<QString, std::weak_ptr<T>> live_;
    Warm warm_;
    std::unordered_map<QString, typename Warm::iterator> warmIndex_;
    std::size_t sizeAfterPurge_ = 0;
};

// The library's one object per song identifier, album key and artist name, and the version number
// that the library advances after every change of stored songs or their user data. Written only by
// the library object; safe to use from any thread (each store and the version have their own lock,
// and no operation holds two).
class LibraryEntityCache {
public:
    LibraryEntityCache(std::size_t songLimit, std::size_t albumLimit, std::size_t artistLimit)
        : songs_(songLimit), albums_(albumLimit), artists_(artistLimit)
    {
    }

    SongPtr songFor(const QString& identifier) const { return songs_.find(identifier); }
    SongList songsFor(const std::vector<QString>& identifiers) const { return songs_.findAll(identifiers); }
    AlbumPtr albumFor(const QString& albumKey) const { return albums_.find(albumKey); }
    ArtistPtr artistFor(const QString& name) const { return artists_.find(name); }

    void setSong(SongPtr song, const QString& identifier) { songs_.store(identifier, std::move(song)); }
    void setAlbum(AlbumPtr album, const QString& albumKey) { albums_.store(albumKey, std::move(album)); }
    void setArtist(ArtistPtr artist, const QString& name) { artists_.store(name, std::move(artist)); }
    // The object already live for the key, else the one given, now stored.
    SongPtr internSong(SongPtr song, const QString& identifier) { return songs_.intern(identifier, std::move(song)); }
    AlbumPtr internAlbum(AlbumPtr album, const QString& albumKey) { return albums_.intern(albumKey, std::move(album)); }
    ArtistPtr internArtist(ArtistPtr artist, const QString& name) { return artists_.intern(name, std::move(artist)); }

    std::uint64_t version() const
    {
        std::lock_guard lock(versionMutex_);
        return version_;
    }

    // What a version step changed, as far as readers that patch what they hold need to know: only user
    // data (no stored song row), the rows of these songs (added, removed or rewritten), or anything.
    struct Change {
        enum class Kind { anything, userDataOnly, songRows };
        Kind kind = Kind::anything;
        QSet<QString> songIDs;
        static Change userData(QSet<QString> ids = {}) { return {Kind::userDataOnly, std::move(ids)}; }
        static Change rows(QSet<QString> ids) { return {Kind::songRows, std::move(ids)}; }
    };
    // The steps after a version up to the current one, joined.
    struct ChangesSince {
        std::uint64_t version = 0;
        QSet<QString> songIDs;
        // A user-data step named none of its songs (a reader of user data reads afresh).
        bool unnamedUserData = false;
    };

    // Advances the version; returns the new one.
    std::uint64_t bumpVersion() { return bumpVersion(Change{Change::Kind::anything, {}}); }
    std::uint64_t bumpVersion(Change change)
    {
        std::function<void()> observer;
        std::uint64_t bumped = 0;
        {
            std::lock_guard lock(versionMutex_);
            bumped = ++version_;
            recentChanges_.push_back(std::move(change));
            if (recentChanges_.size() > recentChangeLimit)
                recentChanges_.pop_front();
            observer = versionObserver_;
        }
        if (observer)
            observer();
        return bumped;
    }

    // The song rows changed since `version`; none when a step since then changed anything or is no
    // longer kept (then the reader reads afresh).
    std::optional<ChangesSince> changesSince(std::uint64_t version) const
    {
        std::lock_guard lock(versionMutex_);
        if (version > version_ || version_ - version > recentChanges_.size())
            return std::nullopt;
        ChangesSince since{version_, {}};
        for (auto step = recentChanges_.end() - std::ptrdiff_t(version_ - version); step != recentChanges_.end(); ++step) {
            if (step->kind == Change::Kind::anything)
                return std::nullopt;
            if (step->kind == Change::Kind::userDataOnly && step->songIDs.isEmpty())
                since.unnamedUserData = true;
            since.songIDs.unite(step->songIDs);
        }
        return since;
    }

    // Called after every bump on the bumping thread, outside the lock: work that should follow a change
    // ahead of its first reader (never a long task; it queues one).
    void setVersionObserver(std::function<void()> observer)
    {
        std::lock_guard lock(versionMutex_);
        versionObserver_ = std::move(observer);
    }

private:
    IdentityStore<Song> songs_;
    IdentityStore<Album> albums_;
    IdentityStore<Artist> artists_;
    // Enough for the steps between a change and the background work that follows it.
    static constexpr std::size_t recentChangeLimit = 64;
    mutable std::mutex versionMutex_;
    std::uint64_t version_ = 0;
    // The last steps, the newest last (the step to version_ - i at size() - 1 - i).
    std::deque<Change> recentChanges_;
    std::function<void()> versionObserver_;
};

} // namespace Tolva
