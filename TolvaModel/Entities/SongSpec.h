#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

// What generic code may do with a song: read its fields, and change the three values a player
// changes as it plays (play and skip counts, the like). Song answers each member through its own
// overridable accessor of the same name.
class SongSpec {
public:
    virtual ~SongSpec() = default;

    virtual QString identifier() const = 0;
    virtual std::optional<QString> artistName() const = 0;
    virtual std::optional<QString> albumArtistName() const = 0;
    virtual std::optional<QString> albumTitle() const = 0;
    virtual AlbumPtr album() const = 0;
    virtual ArtistPtr albumArtist() const = 0;
    virtual std::optional<QString> title() const = 0;
    virtual std::optional<QString> lyrics() const = 0;
    virtual std::optional<QString> composer() const = 0;
    virtual std::optional<QString> genre() const = 0;
    virtual QUrl assetUrl() const = 0;
    virtual qint64 playCount() const = 0;
    virtual void setPlayCount(qint64 count) = 0;
    virtual qint64 skipCount() const = 0;
    virtual void setSkipCount(qint64 count) = 0;
    virtual int albumTrackNumber() const = 0;
    virtual double playbackDuration() const = 0;
    virtual QDateTime dateAdded() const = 0;
    virtual QDateTime dateImported() const = 0;
    virtual std::optional<QDateTime> dateLastPlayed() const = 0;
    virtual std::optional<int> yearReleased() const = 0;
    virtual bool isFavorite() const = 0;
    virtual void setFavorite(bool favorite) = 0;
    virtual bool isPartOfCompilation() const = 0;
};

} // namespace Tolva
