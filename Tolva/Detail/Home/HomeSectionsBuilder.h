#pragma once

#include "Tolva/Detail/Home/HomeModel.h"

#include <QSet>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

namespace Tolva {

class Library;

// What the home screen reads of the library; every call may run on a worker. A query that fails
// answers nothing.
class HomeLibrary {
public:
    virtual ~HomeLibrary() = default;
    virtual std::uint64_t changeFingerprint() const = 0;
    virtual bool isEmpty() const = 0;
    virtual qint64 likedSongCount() const = 0;
    virtual SongList likedSongs() const = 0;
    virtual qint64 shuffleableSongCount() const = 0;
    virtual qint64 totalAlbumCount() const = 0;
    virtual ArtistList topArtistsByPlayCount(int limit) const = 0;
    virtual ArtistList topArtistsByLikedSongCount(int limit) const = 0;
    virtual ArtistList topArtistsBySongCount(int limit) const = 0;
    virtual ArtistList randomArtists(int limit) const = 0;
    virtual AlbumList randomAlbums(int limit) const = 0;
    virtual PlaylistList smartAndUserPlaylists() const = 0;
    virtual AlbumList favoriteAlbums() const = 0;
    virtual AlbumList recentlyAddedAlbums() const = 0;
    virtual AlbumList mostPlayedAlbums() const = 0;
    virtual AlbumList allAlbums() const = 0;

    // The library's own answers; failures are logged and answer nothing.
    static std::shared_ptr<HomeLibrary> over(std::weak_ptr<Library> library);
};

// Builds the home screen's sections: quick tiles, most played, large collections and most liked artists
// as tile sections; recently added and the chosen albums as album sections; merged in turns, with
// random artists and albums filling the gaps, nothing shown twice where the rules say so. Runs on a
// worker; the categories are read before.
class HomeSectionsBuilder {
public:
    static constexpr int tileLimit = 4;
    static constexpr int albumLimit = 3;

    struct Categories {
        bool mostPlayedPlaylists = false; // else artists
        bool mostPlayedAlbums = false;    // else liked albums
    };
    // `choose` stores a category (0: most played, 1: albums) and rebuilds the screen.
    HomeSectionsBuilder(std::shared_ptr<const HomeLibrary> library, Categories categories, std::function<void(int which, int option)> choose);

    HomeSections build();

private:
    std::optional<HomeSection> quickTiles();
    std::optional<HomeSection> mostPlayed();
    std::optional<HomeSection> largeCollections();
    std::optional<HomeSection> mostLiked();
    std::optional<HomeSection> recentlyAdded();
    std::optional<HomeSection> categoryAlbums();
    std::optional<HomeSection> randomArtists();
    std::optional<HomeSection> randomAlbums();
    std::vector<HomeTile> artistTiles(const std::function<ArtistList(int)>& query);
    void noteArtists(const std::vector<HomeTile>& tiles);
    void noteAlbums(const AlbumList& albums);

    std::shared_ptr<const HomeLibrary> library_;
    Categories categories_;
    std::function<void(int, int)> choose_;
    QSet<QString> shownArtists_;
    QSet<QString> shownAlbums_;
};

} // namespace Tolva
