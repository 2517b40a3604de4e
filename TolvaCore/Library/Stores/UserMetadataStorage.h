#pragma once

#include "TolvaCore/Library/Context/LibraryError.h"

#include "TolvaKernel/LibraryDatabase/UserMetadataRecord.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace Tolva {

class LibraryChangeNotifications;
class LibraryContext;
class LibraryMirror;

// A song's user-facing data as read at one moment, for the user-metadata store. The title, album
// artist, album title and track number describe the song; they are not stored.
struct SongUserMetadata {
    QString identifier;
    std::optional<QString> title;
    std::optional<QString> albumArtistName;
    std::optional<QString> albumTitle;
    std::optional<qint64> trackNumber;
    bool isFavorite = false;
    bool skipWhenShuffling = false;
    bool isHidden = false;
    qint64 playCount = 0;
    qint64 skipCount = 0;
    // None for a song never played (also when a song carries a placeholder date from before any play).
    std::optional<QDateTime> dateLastPlayed;
    QDateTime lastModified;

    explicit SongUserMetadata(const Song& song);
    // A flag set, a count above 0 or a last-played date.
    bool hasUserData() const;
    UserMetadataRecord record() const;
};

// Keeps a song's user_metadata row in step with its user fields: an upsert while it has user data, a
// deletion otherwise; queued on the library's database queue in call order, so the last change wins.
// One per library, which owns it; callers reach it through the library.
class UserMetadataStorage {
public:
    // Called on the database queue.
    using WriteCompletion = LibraryWriteCompletion;

    UserMetadataStorage(LibraryContext& context, LibraryMirror& mirror, LibraryChangeNotifications& changes);
    // Returns at once; the write goes into the library's database. With `bumpsEntityCacheVersion` (a
    // flag changed), the entity cache's version moves once the write succeeded. The completion gets the
    // write's error; without one a failure is reported to the user.
    void apply(const SongPtr& song, bool bumpsEntityCacheVersion, WriteCompletion completion = {});

private:
    LibraryContext& context_;
    LibraryMirror& mirror_;
    LibraryChangeNotifications& changes_;
};

} // namespace Tolva
