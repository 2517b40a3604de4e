#pragma once

#include "TolvaModel/Entities/Album.h"

#include <QJsonObject>

#include <memory>

namespace Tolva {

class ArchivableAlbum;
using ArchivableAlbumPtr = std::shared_ptr<ArchivableAlbum>;

// An album in the archived form that snapshots and older libraries use. Its songs are archived songs;
// its artist is the library's artist of its artist name, looked up at every read.
class ArchivableAlbum : public Album {
public:
    using Album::Album;

    // "title", "artistName", "songs", "isCompilation", "totalTrackCount", "releaseYear".
    QJsonObject toJson() const;
    // Null when "songs" is missing or not a list; list elements that are not usable songs are left out.
    static ArchivableAlbumPtr fromJson(const QJsonObject& object);

    ArtistPtr artist() const override;
    void setArtist(const ArtistPtr& artist) override;

    // The artist object a snapshot may attach while it builds; not used for artist().
    ArtistPtr temporaryArtistObject() const;
    void setTemporaryArtistObject(const ArtistPtr& artist);

private:
    std::weak_ptr<Artist> temporaryArtist_;
};

} // namespace Tolva
