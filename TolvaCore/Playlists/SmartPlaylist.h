#pragma once

#include "TolvaCore/Playlists/PlaylistSort.h"
#include "TolvaModel/Entities/Playlist.h"

#include "TolvaKernel/LibraryDatabase/PackedIdentifiers.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryAccess;
class LibraryChangePayload;
class SmartPlaylist;
using SmartPlaylistPtr = std::shared_ptr<SmartPlaylist>;

// The library's changes of songs since the lists last followed them: everything, or these songs.
struct LibrarySongChanges {
    bool everything = false;
    QSet<QString> removed;
    QSet<QString> changed; // added or modified

    // None stands for a full refresh.
    void add(const std::optional<LibraryChangePayload>& payload);
    bool any() const { return everything || !removed.isEmpty() || !changed.isEmpty(); }
};

// A playlist whose songs are the answer of a query its creator gives, run again when the library's
// changes it is given may touch it (its list manager gives them, so that their announcement is one). Never stored: its sort lives in the object, its shuffle flag and
// display mode in settings. Held by shared pointers (a refresh holds the playlist until it is done).
class SmartPlaylist : public Playlist, public SortablePlaylist, public std::enable_shared_from_this<SmartPlaylist> {
public:
    using Key = VeskKitCore::Defaults::Key;
    // Runs on the library's database queue, so it may read the database but must not wait for the
    // main thread.
    using SongsQuery = std::function<SongList(SmartPlaylist& playlist)>;
    // The same, answering song identifiers; texts and songs are made of them only when the answer changed.
    using IdentifiersQuery = std::function<PackedIdentifiers(SmartPlaylist& playlist)>;
    using Materializer = std::function<SongList(const std::vector<QString>& identifiers)>;

    struct Description {
        std::optional<QString> name{};
        std::optional<QString> iconName{};
        std::optional<QString> cellIconName{};
        std::optional<QString> largeIconName{};
        std::optional<QString> systemImageName{};
        std::optional<QString> placeholderText{};
        bool isOptional = false; // hidden while it has no songs
        bool isPrivate = false;  // read by the list's consumers only
        std::optional<Key> defaultsKey{};
    };

    // Does not run the query. Its runs go to the database queue of `library`, which it holds weakly and
    // tells of changes of its settings; without one (or once it is gone) it never runs.
    SmartPlaylist(Description description, SongsQuery songsQuery, std::weak_ptr<LibraryAccess> library = {});
    SmartPlaylist(Description description, IdentifiersQuery identifiersQuery, Materializer materialize,
                  std::weak_ptr<LibraryAccess> library = {});
    ~SmartPlaylist() override;

    const Description& description() const noexcept { return description_; }
    std::optional<Key> shuffleDefaultsKey() const;
    void setShuffleDefaultsKey(const std::optional<Key>& key);

    // The songs of the last run, in the list's sort order; setting songs has no effect.
    SongList songs() const override;
    void setSongs(SongList songs) override;
    SongList cachedSongs() const;

    PlaylistSortField sortField() const override;
    void setSortField(PlaylistSortField field) override;
    PlaylistSortDirection sortDirection() const override;
    void setSortDirection(PlaylistSortDirection direction) override;

    // Stored under the shuffle key; without one it reads false and writes are dropped.
    bool playsShuffled() const;
    void setPlaysShuffled(bool shuffled);
    // Stored under "playlistViewMode." followed by the settings key, else the name, else nothing.
    qint64 viewMode() const override;
    void setViewMode(qint64 mode) override;
    Key viewModeKey() const;
    bool shouldBeHidden() const;

    // Runs the query on the library's database queue and keeps its answer; posts nothing.
    void refresh();
    // The same on the calling thread (a worker that may read the database); whether the songs changed.
    // A run that started before the answer kept last is dropped.
    bool refreshNow();
    // How many runs have started, kept or not (tests and diagnostics).
    std::uint64_t runsStarted() const;
    // Takes the last answer of the list this one replaces, so a rebuilt list shows its songs at once and
    // its first run makes no song again when the answer is the same.
    void adoptAnswer(const SmartPlaylist& predecessor);
    // Runs again, on the calling thread, for a full refresh. A list of identifiers also runs for a change
    // of some songs, unless they were all removed and none is in the list. Posts nothing; whether the
    // songs changed.
    bool followChanges(const LibrarySongChanges& changes);

private:
    SmartPlaylist(Description description, SongsQuery songsQuery, IdentifiersQuery identifiersQuery,
                  Materializer materialize, std::weak_ptr<LibraryAccess> library);
    bool holdsAny(const QSet<QString>& identifiers) const;
    void postPlaylistsUpdated() const;

    const Description description_;
    const SongsQuery songsQuery_;
    const IdentifiersQuery identifiersQuery_;
    const Materializer materialize_;
    const std::weak_ptr<LibraryAccess> library_;
    std::optional<Key> shuffleDefaultsKey_;
    // Shared with the lists that adopt it, never changed: a rebuilt list takes it without a copy.
    std::shared_ptr<const SongList> cachedSongs_ = std::make_shared<const SongList>();
    // Of cachedSongs_, once an identifiers query ran; shared with the lists that adopt it, never changed.
    std::shared_ptr<const PackedIdentifiers> identifiers_;
    std::uint64_t runsStarted_ = 0;
    std::uint64_t runKept_ = 0;
    PlaylistSortField sortField_ = PlaylistSortField::manual;
    PlaylistSortDirection sortDirection_ = PlaylistSortDirection::ascending;
};

} // namespace Tolva
