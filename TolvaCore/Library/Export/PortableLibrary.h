#pragma once

#include "TolvaCore/Library/Presentation/BrowsableLibrary.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <memory>
#include <vector>

namespace Tolva {

class Album;
class Artist;
class Playlist;
class Song;

// A whole library held in memory as plain entities: its artists, albums and songs in the collation
// sections it was made with (never re-sorted), and its playlists. Stands for a library that is not the
// local one: a nearby device's, one restored from another device, or the empty stand-in. Has no lock:
// it is handed between threads only whole.
class PortableLibrary : public BrowsableLibrary {
public:
    using ArtistType = Artist;
    using AlbumType = Album;
    using SongType = Song;
    using PlaylistType = Playlist;

    PortableLibrary(std::vector<ArtistList> sortedArtists, std::vector<AlbumList> sortedAlbums,
                    std::vector<SongList> sortedSongs, PlaylistList playlists, bool isPrivate = false);

    // One empty section of each kind and no playlists; made once and shared, so it cannot be changed.
    static std::shared_ptr<const PortableLibrary> empty();

    // No song in any section.
    bool isEmpty() const;
    // Set only by its maker; nothing reads it.
    bool isPrivate() const { return isPrivate_; }
    void setPrivate(bool isPrivate) { isPrivate_ = isPrivate; }

    // The sections concatenated in order.
    ArtistList artists() const;
    AlbumList albums() const;
    SongList songs() const;

    const std::vector<ArtistList>& sortedArtists() const { return sortedArtists_; }
    void setSortedArtists(std::vector<ArtistList> sections) { sortedArtists_ = std::move(sections); }
    const std::vector<AlbumList>& sortedAlbums() const { return sortedAlbums_; }
    void setSortedAlbums(std::vector<AlbumList> sections) { sortedAlbums_ = std::move(sections); }
    const std::vector<SongList>& sortedSongs() const { return sortedSongs_; }
    void setSortedSongs(std::vector<SongList> sections) { sortedSongs_ = std::move(sections); }
    const PlaylistList& playlists() const { return playlists_; }
    void setPlaylists(PlaylistList playlists) { playlists_ = std::move(playlists); }

    // Never a sectioned view: songs, albums and artists as their sections, the playlists in one
    // section, and one empty section for genres, composers and years.
    std::shared_ptr<const SectionedLibraryView> sectionedViewFor(LibrarySection section) const override;
    bool prefersSectionedViewFor(LibrarySection section) const override;
    MediaEntityList entitiesFor(LibrarySection section) const override;
    std::vector<MediaEntityList> entitySectionsFor(LibrarySection section) const override;

private:
    bool isPrivate_;
    std::vector<ArtistList> sortedArtists_;
    std::vector<AlbumList> sortedAlbums_;
    std::vector<SongList> sortedSongs_;
    PlaylistList playlists_;
};

} // namespace Tolva
