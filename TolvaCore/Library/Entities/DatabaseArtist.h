#pragma once

#include "TolvaCore/Library/Context/LazyVersionedValue.h"

#include "TolvaModel/Entities/Artist.h"

#include <memory>

namespace Tolva {

class Library;

// An artist of the library database: its name, with its albums and songs fetched from the library that
// made it on first use and again after every library change.
class DatabaseArtist final : public Artist {
public:
    DatabaseArtist(const QString& artistName, std::weak_ptr<Library> library);

    const QString& artistName() const { return artistName_; }

    // In the order of "Album sorting in artist".
    AlbumList albums() const override;
    void setAlbums(AlbumList albums) override;
    // Songs without an album title first, then album by album in the artist's album order.
    SongList songs() const override;
    void setSongs(SongList songs) override;
    // Whether songs() answers from what it holds, without reading the library (any thread).
    bool holdsSongs() const;

private:
    const QString artistName_;
    const std::weak_ptr<Library> library_;
    mutable LazyVersionedValue<AlbumList> lazyAlbums_;
    mutable LazyVersionedValue<SongList> lazySongs_;
};

} // namespace Tolva
