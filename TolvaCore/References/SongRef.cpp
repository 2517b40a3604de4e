/*
 * Builds song references, registers their keys with a manager and converts them to and from JSON.
 * References made from a song copy its descriptive fields and remember its identifier, while
 * decoded ones start without an identifier. The three texts are fixed at construction and read
 * without a lock; track number and identifier can change later and are read and written under the
 * mutex.
 */
#include "TolvaCore/References/SongRef.h"

#include "TolvaCore/Foundation/Archives/ArchiveJson.h"
#include "TolvaCore/References/SongRefManager.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/StringUtilities.h"

namespace Tolva {

namespace {
namespace Key {
TOLVA_ARCHIVE_KEY(songTitle) TOLVA_ARCHIVE_KEY(albumArtistName) TOLVA_ARCHIVE_KEY(albumTitle)
TOLVA_ARCHIVE_KEY(trackNumber)
} // namespace Key
} // namespace

// Public so that std::make_shared can reach it, yet the private Passkey type keeps creation to the
// class's own functions.
SongRef::SongRef(Passkey, std::optional<QString> songTitle, std::optional<QString> albumArtistName,
                 std::optional<QString> albumTitle, std::optional<qint64> trackNumber)
    : songTitle_(std::move(songTitle))
    , albumArtistName_(std::move(albumArtistName))
    , albumTitle_(std::move(albumTitle))
    , trackNumber_(trackNumber)
{
    setLoggingLevel(VeskKitCore::LoggingLevel::all);
}

SongRefPtr SongRef::make(SongRefManager* manager, std::optional<QString> songTitle,
                         std::optional<QString> albumArtistName, std::optional<QString> albumTitle,
                         std::optional<qint64> trackNumber, const SongPtr& song)
{
    auto ref = std::make_shared<SongRef>(Passkey{}, std::move(songTitle), std::move(albumArtistName),
                                         std::move(albumTitle), trackNumber);
    // Set without the lock, as no other thread can know the new reference yet. It must come before
    // registration, which is the first step that passes anything on.
    if (song)
        ref->songIdentifier_ = song->identifier();
    if (manager)
        manager->registerKey(ref->key(), song);
    return ref;
}

SongRefPtr SongRef::describing(const SongPtr& song)
{
    // Zero stands for no track number: 7 is kept as 7, while 0 becomes an absent value. The song
    // is dereferenced unchecked, so it must not be null.
    const int track = song->albumTrackNumber();
    auto ref = std::make_shared<SongRef>(Passkey{}, song->title(), song->albumArtistName(), song->albumTitle(),
                                         track != 0 ? std::optional<qint64>(track) : std::nullopt);
    ref->songIdentifier_ = song->identifier();
    return ref;
}

SongRefPtr SongRef::make(SongRefManager* manager, const SongPtr& song)
{
    auto ref = describing(song);
    if (manager)
        manager->registerKey(ref->key(), song);
    return ref;
}

// Collects all keys first and hands them over in one registerKeys call, instead of one call per
// song as make does. The manager is called even for an empty list.
SongRefList SongRef::makeAll(const SongList& songs, SongRefManager* manager)
{
    SongRefList refs;
    std::vector<std::pair<SongRefKey, SongPtr>> keys;
    refs.reserve(songs.size());
    keys.reserve(songs.size());
    for (const auto& song : songs) {
        refs.push_back(describing(song));
        keys.emplace_back(refs.back()->key(), song);
    }
    if (manager)
        manager->registerKeys(keys);
    return refs;
}

std::optional<qint64> SongRef::trackNumber() const
{
    std::lock_guard lock(mutex_);
    return trackNumber_;
}

void SongRef::setTrackNumber(std::optional<qint64> number)
{
    std::lock_guard lock(mutex_);
    trackNumber_ = number;
}

std::optional<QString> SongRef::songIdentifier() const
{
    std::lock_guard lock(mutex_);
    return songIdentifier_;
}

void SongRef::setSongIdentifier(const std::optional<QString>& identifier)
{
    std::lock_guard lock(mutex_);
    songIdentifier_ = identifier;
}

// A snapshot: the track number is read through its locking getter. After setTrackNumber the key
// differs from one taken earlier, and nothing here registers the new one.
SongRefKey SongRef::key() const
{
    return SongRefKey{songTitle_, albumArtistName_, albumTitle_, trackNumber()};
}

QJsonObject SongRef::toJson() const
{
    QJsonObject object;
    ArchiveJson::insertOptional(object, Key::songTitle, songTitle_);
    ArchiveJson::insertOptional(object, Key::albumArtistName, albumArtistName_);
    ArchiveJson::insertOptional(object, Key::albumTitle, albumTitle_);
    ArchiveJson::insertOptional(object, Key::trackNumber, trackNumber());
    return object;
}

SongRefPtr SongRef::fromJson(const QJsonObject& object)
{
    auto title = ArchiveJson::string(object, Key::songTitle);
    // Only the title is required. The other fields may be absent and then stay empty in the
    // reference.
    if (!title || VeskKitCore::isBlank(*title))
        return nullptr;
    return std::make_shared<SongRef>(Passkey{}, std::move(title), ArchiveJson::string(object, Key::albumArtistName),
                                     ArchiveJson::string(object, Key::albumTitle),
                                     ArchiveJson::integer(object, Key::trackNumber));
}

std::vector<QString> SongRef::identifiers(const SongRefList& refs)
{
    std::vector<QString> result;
    result.reserve(refs.size());
    for (const auto& ref : refs) {
        // References without an identifier are skipped, so positions need not match the input:
        // three references of which the second has none give two identifiers. Each is read under
        // its own lock, so the result is not one common moment for the whole list.
        if (auto identifier = ref->songIdentifier())
            result.push_back(std::move(*identifier));
    }
    return result;
}

} // namespace Tolva
