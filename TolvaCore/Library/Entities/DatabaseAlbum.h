#pragma once

#include "TolvaCore/Library/Context/LazyVersionedValue.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"

#include "TolvaModel/Entities/Album.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace Tolva {

class Library;

// An album of the library database: its identity (the album key) and row values, with its songs and
// artist fetched from the library that made it on first use and again after every library change (and
// the artist again whenever nobody holds it any more).
class DatabaseAlbum final : public Album {
public:
    DatabaseAlbum(const AlbumRow& row, std::weak_ptr<Library> library);

    const QString& albumKey() const { return albumKey_; }
    const std::optional<QUrl>& representativeAssetURL() const { return representativeAssetURL_; }

    SongList songs() const override;
    void setSongs(SongList songs) override;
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
    const std::optional<QUrl> representativeAssetURL_;
    const std::weak_ptr<Library> library_;
    mutable LazyVersionedValue<SongList> lazySongs_;
    mutable LazyVersionedValue<ArtistLink> lazyArtist_;
};

} // namespace Tolva
