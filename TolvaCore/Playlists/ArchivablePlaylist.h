#pragma once

#include "TolvaCore/Playlists/PlaylistSongRefMetadata.h"
#include "TolvaCore/Playlists/PlaylistSort.h"
#include "TolvaCore/References/SongRef.h"
#include "TolvaModel/Entities/Playlist.h"

#include <QJsonObject>
#include <QMetaObject>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

class ArchivablePlaylist;
class LibraryAccess;
class SongRefManager;
using ArchivablePlaylistPtr = std::shared_ptr<ArchivablePlaylist>;

// A playlist of song references, resolved to the library's current songs on demand, so that it keeps
// its songs when the library is rebuilt or a file is re-imported or renamed. The resolution is cached
// until the library's entity version, the reference manager's generation or the playlist's own
// references move. References that no longer resolve are skipped by every reader and dropped only by
// the clean-up, which runs only while the library can tell a deleted song from one it failed to read.
// The references resolve through the song references of the library it is made for, whose changes
// start the clean-up; the library itself is held weakly, since a playlist may outlive it, and a playlist
// without one (or whose library is gone) answers as with an empty library.
//
// Playlists are held by shared pointers (the clean-up holds them weakly across queues). Every member
// may be used from any thread; the clean-up starts and ends on the main thread.
class ArchivablePlaylist : public Playlist, public SortablePlaylist, public std::enable_shared_from_this<ArchivablePlaylist> {
public:
    // Makes one reference per song, in order, registered with the song references of `library`; without
    // a library the playlist keeps its songs in a map of its own.
    ArchivablePlaylist(std::optional<QString> name, const SongList& songs,
                       const std::shared_ptr<LibraryAccess>& library = nullptr);
    // The same, registered with `refs`, which the playlist keeps and resolves through.
    ArchivablePlaylist(std::optional<QString> name, const SongList& songs, std::shared_ptr<SongRefManager> refs,
                       std::weak_ptr<LibraryAccess> library = {});
    ~ArchivablePlaylist() override;

    // The stored form: "name" (cut to its last 140 characters; blank as no key), "songRefs" (the
    // references' own forms), "sortField", "sortDirection", "playsShuffled", "viewMode".
    virtual QJsonObject toJson() const;
    // Null when "songRefs" is missing or not a list. A list element that is not a usable reference
    // is left out rather than losing the whole playlist. The references resolve through `library`.
    static ArchivablePlaylistPtr fromJson(const QJsonObject& object, const std::shared_ptr<LibraryAccess>& library = nullptr);

    PlaylistSortField sortField() const override;
    void setSortField(PlaylistSortField field) override;
    PlaylistSortDirection sortDirection() const override;
    void setSortDirection(PlaylistSortDirection direction) override;
    qint64 viewMode() const override;
    void setViewMode(qint64 mode) override;
    virtual bool playsShuffled() const;
    virtual void setPlaysShuffled(bool shuffled);

    // The resolved songs in the playlist's order; setting songs has no effect.
    SongList songs() const override;
    void setSongs(SongList songs) override;
    // The resolved songs in stored order.
    virtual SongList resolvedSongs() const;
    SongList unsortedSongs() const { return resolvedSongs(); }
    virtual std::vector<PlaylistSongRefMetadata> songRefMetadata() const;
    // The distinct albums and album artists of the songs (in no defined order).
    virtual AlbumList albums() const;
    virtual ArtistList artists() const;

    SongRefList songRefs() const;
    // The song one of its references names now, or none (always none without references to resolve
    // through).
    SongPtr resolvedSong(SongRef& ref) const;
    std::int64_t refsRevision() const;
    bool isPendingRefCleanup() const;
    bool isCleaningUpRefs() const;

    // Starts dropping references that resolve to nothing (main thread). Put off by two seconds, per
    // request, while the library updates; skipped while the library is unavailable.
    virtual void cleanUpInvalidRefs();
    // Drops those candidates that still resolve to nothing, if the library is ready (main thread).
    virtual void removeInvalidRefs(const SongRefList& candidates);

    // Announces the change of the user's playlists and stores the whole user list.
    void commitPlaylistsChange();

    static constexpr int maximumArchivedNameLength = 140;
    // The last 140 user-perceived characters; blank names are no name.
    static std::optional<QString> archivedName(const std::optional<QString>& name);
    static constexpr double cleanUpRetryDelaySeconds = 2.0;

protected:
    // The parts of the stored form, read before a playlist is made from them.
    struct ArchivedForm {
        std::optional<QString> name;
        SongRefList refs;
        PlaylistSortField sortField = PlaylistSortField::manual;
        PlaylistSortDirection sortDirection = PlaylistSortDirection::ascending;
        bool playsShuffled = false;
        qint64 viewMode = 0;
        std::shared_ptr<LibraryAccess> library; // held weakly by the playlist
    };
    static std::optional<ArchivedForm> readArchivedForm(const QJsonObject& object);
    explicit ArchivablePlaylist(const ArchivedForm& form);
    // A playlist of the class made from the stored form, or null (the class befriends this one).
    template <typename Kind>
    static std::shared_ptr<Kind> decodeAs(const QJsonObject& object, const std::shared_ptr<LibraryAccess>& library)
    {
        auto form = readArchivedForm(object);
        if (!form)
            return nullptr;
        form->library = library;
        return std::shared_ptr<Kind>(new Kind(*form));
    }

    // The playlist's library while it lives and has one.
    std::shared_ptr<LibraryAccess> answeringLibrary() const;

    // New references to the songs, registered with the references the playlist resolves through.
    SongRefList makeRefs(const SongList& songs) const { return SongRef::makeAll(songs, refs_.get()); }

    // Edits of the references by subclasses: each change counts one revision.
    template <typename Edit>
    void editRefs(Edit&& edit)
    {
        std::lock_guard lock(stateMutex_);
        std::forward<Edit>(edit)(songRefs_, refsRevision_);
    }

    // Stores a setting; answers whether it changed.
    template <typename T>
    bool exchange(T& field, T value)
    {
        std::lock_guard lock(stateMutex_);
        if (field == value)
            return false;
        field = value;
        return true;
    }

private:
    struct Resolution {
        std::uint64_t entityVersion;
        std::int64_t refGeneration;
        std::int64_t refsRevision;
        SongList songs;
    };
    static SongList resolve(SongRefManager& manager, const SongRefList& refs);
    void observeReferenceManager();

    // Where the queued handler of the references' changes finds the playlist: cleared, under its lock,
    // as the playlist ends, so the handler never reaches one being destroyed.
    struct Link {
        std::mutex mutex;
        ArchivablePlaylist* playlist = nullptr; // guarded by mutex
    };

    PlaylistSortField sortField_ = PlaylistSortField::manual;
    PlaylistSortDirection sortDirection_ = PlaylistSortDirection::ascending;
    bool playsShuffled_ = false;
    qint64 viewMode_ = 0;
    std::int64_t refsRevision_ = 0;
    mutable std::optional<Resolution> cachedResolved_;
    SongRefList songRefs_;
    bool pendingRefCleanup_ = false;
    bool isCleaningUpRefs_ = false;
    const std::shared_ptr<SongRefManager> refs_;
    const std::weak_ptr<LibraryAccess> library_;
    const std::shared_ptr<Link> link_;
    QMetaObject::Connection refsUpdated_;
};

} // namespace Tolva
