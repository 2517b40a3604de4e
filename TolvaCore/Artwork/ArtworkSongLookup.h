#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Tolva {

class LibraryHolder;

// The songs behind artwork requests: the library's song for an asset URL and the songs of an album or
// an artist, in their order. Called on the artwork workers, never on the GUI thread.
class ArtworkSongLookup {
public:
    virtual ~ArtworkSongLookup() = default;
    virtual SongPtr song(const QUrl& assetUrl) = 0;
    virtual SongList albumSongs(const QString& title, const std::optional<QString>& artistName) = 0;
    virtual SongList artistSongs(const QString& name) = 0;
};

// The same over the launch's library; empty answers while there is none.
class LibraryArtworkSongs final : public ArtworkSongLookup {
public:
    explicit LibraryArtworkSongs(std::shared_ptr<const LibraryHolder> library) : library_(std::move(library)) {}

    SongPtr song(const QUrl& assetUrl) override;
    SongList albumSongs(const QString& title, const std::optional<QString>& artistName) override;
    SongList artistSongs(const QString& name) override;

private:
    std::shared_ptr<const LibraryHolder> library_;
};

} // namespace Tolva
