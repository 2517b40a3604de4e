#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

// The songs behind artwork requests: the library's song for an asset URL and the songs of an album or
// an artist, in their order. Called on the artwork workers, never on the GUI thread.
class ArtworkSongLookup {
public:
    virtual ~ArtworkSongLookup() = default;
    virtual SongPtr song(const QUrl& assetUrl) = 0;
    virtual SongList albumSongs(const QString& title, const std::optional<QString>& artistName) = 0;
    virtual SongList artistSongs(const QString& name) = 0;
};

// The same over the shared library; empty answers while there is none.
class LibraryArtworkSongs final : public ArtworkSongLookup {
public:
    SongPtr song(const QUrl& assetUrl) override;
    SongList albumSongs(const QString& title, const std::optional<QString>& artistName) override;
    SongList artistSongs(const QString& name) override;
};

} // namespace Tolva
