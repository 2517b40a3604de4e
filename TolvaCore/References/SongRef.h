#pragma once

#include "TolvaCore/References/SongRefKey.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Logging/Logging.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

class SongRef;
class SongRefManager;
using SongRefPtr = std::shared_ptr<SongRef>;
using SongRefList = std::vector<SongRefPtr>;

// How playlists and the play queue hold a song: by its title, album artist, album title and track
// number, so that the reference survives a re-import or a renamed file, plus the identifier of the
// song it last resolved to. References are shared and compared by identity; resolution fills in the
// track number (when absent) and the identifier in place, so both are guarded for use from any thread.
class SongRef : public VeskKitCore::Logging {
public:
    // Both register the new reference's key with `manager` (none when it is null), with the song when
    // one is given.
    static SongRefPtr make(SongRefManager* manager, std::optional<QString> songTitle,
                           std::optional<QString> albumArtistName, std::optional<QString> albumTitle,
                           std::optional<qint64> trackNumber, const SongPtr& song = nullptr);
    // From a song's title, album artist and album title as they are, and its track number unless 0.
    static SongRefPtr make(SongRefManager* manager, const SongPtr& song);
    // One reference per song, in order, registered together with `manager` (none when it is null).
    static SongRefList makeAll(const SongList& songs, SongRefManager* manager);
    // A reference to the song, registered nowhere.
    static SongRefPtr describing(const SongPtr& song);

    SongRef(const SongRef&) = delete;
    SongRef& operator=(const SongRef&) = delete;

    const std::optional<QString>& songTitle() const noexcept { return songTitle_; }
    const std::optional<QString>& albumArtistName() const noexcept { return albumArtistName_; }
    const std::optional<QString>& albumTitle() const noexcept { return albumTitle_; }
    std::optional<qint64> trackNumber() const;
    void setTrackNumber(std::optional<qint64> number);
    std::optional<QString> songIdentifier() const;
    void setSongIdentifier(const std::optional<QString>& identifier);

    SongRefKey key() const;

    // The stored form: "songTitle", "albumArtistName", "albumTitle", "trackNumber"; absent fields are
    // left out and the identifier is not stored.
    QJsonObject toJson() const;
    // Null when "songTitle" is missing, not a text, or blank. A decoded reference has no identifier
    // and is not registered with the manager.
    static SongRefPtr fromJson(const QJsonObject& object);

    // The identifiers of the references that have one, in order.
    static std::vector<QString> identifiers(const SongRefList& refs);

private:
    struct Passkey {};

public:
    SongRef(Passkey, std::optional<QString> songTitle, std::optional<QString> albumArtistName,
            std::optional<QString> albumTitle, std::optional<qint64> trackNumber);

private:
    const std::optional<QString> songTitle_;
    const std::optional<QString> albumArtistName_;
    const std::optional<QString> albumTitle_;
    mutable std::mutex mutex_;
    std::optional<qint64> trackNumber_;
    std::optional<QString> songIdentifier_;
};

} // namespace Tolva
