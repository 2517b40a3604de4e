#pragma once

#include "TolvaCore/Library/Context/LazyVersionedValue.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/RepresentativeSong.h"

#include "TolvaModel/Entities/Album.h"

#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace Tolva {

class Library;

// An album of the library database: its identity (the album key) and row values, with its songs and
// artist fetched from the library that made it on first use and again after every library change (and
// the artist again whenever nobody holds it any more).
class DatabaseAlbum final : public Album {
public:
    // `albumKey` is the row's key (AlbumRow::key), worked out once by the caller that looked it up.
    DatabaseAlbum(const AlbumRow& row, QString albumKey, std::weak_ptr<Library> library);
    // A stored row's album: the URL of its representative is worked out when first asked for, as most
    // albums a search finds are never shown.
    DatabaseAlbum(const AlbumRow& row, QString albumKey, RepresentativeSong::Location representative,
                  std::weak_ptr<Library> library);

    const QString& albumKey() const { return albumKey_; }
    // Any thread.
    const std::optional<QUrl>& representativeAssetURL() const;

    SongList songs() const override;
    void setSongs(SongList songs) override;
    // Whether songs() answers from what it holds, without reading the library (any thread).
    bool holdsSongs() const;
    // None for a compilation or an album without an artist name.
    ArtistPtr artist() const override;
    void setArtist(const ArtistPtr& artist) override;

private:
    // The artist remembered weakly: it remembers its albums, and the two would keep each other alive.
    struct ArtistLink {
        std::weak_ptr<Artist> artist;
        bool none = true; // a compilation or no artist name, not an artist gone
    };
    ArtistPtr fetchArtist() const;

    const QString albumKey_;
    // Either given whole, or the columns resolved once into it.
    const std::optional<RepresentativeSong::Location> representative_;
    mutable std::once_flag representativeResolved_;
    mutable std::optional<QUrl> representativeAssetURL_;
    const std::weak_ptr<Library> library_;
    mutable LazyVersionedValue<SongList> lazySongs_;
    mutable LazyVersionedValue<ArtistLink> lazyArtist_;
};

} // namespace Tolva
