#pragma once

#include "TolvaModel/Entities/CollectionEntity.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

namespace Tolva {

// An artist: its albums in display order (held strongly) and all its songs. Equal to another artist
// of the same class and name.
class Artist : public CollectionEntity, public VeskKitCore::Sortable {
public:
    Artist(std::optional<QString> name, AlbumList albums, SongList songs);

    virtual AlbumList albums() const;
    virtual void setAlbums(AlbumList albums);
    // Puts albums() into the order the user chose; the base keeps the order it was given.
    virtual void sortAlbums();

    // Sortable: the name, or the unknown-artist placeholder, without its leading article.
    QString sortName() const override;
    QString stringForCollation() const override;

private:
    AlbumList albums_;
};

} // namespace Tolva
