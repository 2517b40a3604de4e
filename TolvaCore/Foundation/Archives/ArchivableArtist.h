#pragma once

#include "TolvaModel/Entities/Artist.h"

#include <QJsonObject>

#include <memory>

namespace Tolva {

class ArchivableArtist;
using ArchivableArtistPtr = std::shared_ptr<ArchivableArtist>;

// An artist in the archived form. A new one puts its albums in the order the user chose for artist
// pages; one read from an archive keeps the archived order.
class ArchivableArtist : public Artist {
public:
    ArchivableArtist(std::optional<QString> name, AlbumList albums, SongList songs);

    // "name", "albums" (archived albums), "songs" (archived songs).
    QJsonObject toJson() const;
    // Null when "albums" or "songs" is missing or not a list.
    static ArchivableArtistPtr fromJson(const QJsonObject& object);

    // By "Album sorting in artist": 0 newest first, 1 oldest first (an album without a year counts
    // as year 0; equal years by title), anything else by name. Then the songs are rebuilt: those
    // without an album title first, then each album's songs in album order.
    void sortAlbums() override;

private:
    struct Decoded {};
    ArchivableArtist(Decoded, std::optional<QString> name, AlbumList albums, SongList songs);
};

} // namespace Tolva
