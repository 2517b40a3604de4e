#pragma once

#include "TolvaModel/Entities/CollectionEntity.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// An album: its songs in track order, and the artist it is grouped and shown under. Equal to another
// album of the same class with the same title and artist name; songs, year, compilation flag and the
// linked artist play no part. The linked artist is held weakly (artists own their albums).
class Album : public CollectionEntity, public VeskKitCore::Sortable {
public:
    static constexpr bool hasMeaningfulSongOrder = true;

    // The album-list order stored in "Album sorting in library".
    enum class Sorting { albumTitle = 0, artistName = 1, dateAdded = 2, releaseYear = 3, shuffle = 4 };
    static std::optional<Sorting> sortingFromRawValue(qint64 rawValue);
    static const std::vector<Sorting>& allSortings();

    Album(std::optional<QString> title, std::optional<QString> artistName, SongList songs, bool isCompilation,
          int totalTrackCount, std::optional<int> releaseYear);

    virtual std::optional<QString> title() const;
    virtual void setTitle(const std::optional<QString>& title);
    virtual std::optional<QString> artistName() const;
    virtual void setArtistName(const std::optional<QString>& name);
    virtual bool isCompilation() const;
    virtual void setCompilation(bool compilation);
    virtual int totalTrackCount() const;
    virtual void setTotalTrackCount(int count);
    virtual std::optional<int> releaseYear() const;
    virtual void setReleaseYear(std::optional<int> year);
    // The first song's date added; absent without songs.
    virtual std::optional<QDateTime> dateAdded() const;
    virtual ArtistPtr artist() const;
    virtual void setArtist(const ArtistPtr& artist);

    bool isEqual(const MediaEntity* other) const override;
    std::size_t hash() const override;

    // Sortable: the title, or the unknown-album placeholder. Collation follows "Album sorting in
    // library", read at every call: by artist name for the artist order, else by title.
    QString sortName() const override;
    QString stringForCollation() const override;

private:
    std::optional<QString> title_;
    std::optional<QString> artistName_;
    bool isCompilation_;
    int totalTrackCount_;
    std::optional<int> releaseYear_;
    std::weak_ptr<Artist> artist_;
};

} // namespace Tolva
