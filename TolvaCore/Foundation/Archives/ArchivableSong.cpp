/*
 * Creates archived songs from parameters, from another song or from JSON, writes them back to
 * JSON, and passes later edits on to the library. While copy and fromJson fill in a song, its
 * modification flag is off; a task on the main queue turns it on afterwards. Setters store the
 * value in the base class first and then report, so the library reads the new state. The file name
 * and URL text are fixed at construction and decide identity and location, whereas album and album
 * artist are looked up through LibraryAccess at each call.
 */
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"

#include "TolvaCore/Foundation/Archives/ArchiveJson.h"
#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaCore/Foundation/TolvaCore.h"

#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/Logging.h"
#include "VeskKitCore/Logging/LogCategories.h"


namespace Tolva {

namespace {
namespace Key {
// These identifiers are also the key texts in stored archives, so renaming one makes existing
// archives read as if that value were missing.
TOLVA_ARCHIVE_KEY(title) TOLVA_ARCHIVE_KEY(lyrics) TOLVA_ARCHIVE_KEY(timedLyrics) TOLVA_ARCHIVE_KEY(composer)
TOLVA_ARCHIVE_KEY(genre) TOLVA_ARCHIVE_KEY(assetURLString) TOLVA_ARCHIVE_KEY(filename)
TOLVA_ARCHIVE_KEY(artistName) TOLVA_ARCHIVE_KEY(albumTitle) TOLVA_ARCHIVE_KEY(albumArtistName)
TOLVA_ARCHIVE_KEY(playCount) TOLVA_ARCHIVE_KEY(skipCount) TOLVA_ARCHIVE_KEY(albumTrackCount)
TOLVA_ARCHIVE_KEY(albumTrackNumber) TOLVA_ARCHIVE_KEY(discNumber) TOLVA_ARCHIVE_KEY(discCount)
TOLVA_ARCHIVE_KEY(playbackDuration) TOLVA_ARCHIVE_KEY(dateAdded) TOLVA_ARCHIVE_KEY(dateImported)
TOLVA_ARCHIVE_KEY(dateLastPlayed) TOLVA_ARCHIVE_KEY(dateReleased) TOLVA_ARCHIVE_KEY(yearReleased)
TOLVA_ARCHIVE_KEY(isFavorite) TOLVA_ARCHIVE_KEY(isHidden) TOLVA_ARCHIVE_KEY(skipWhenShuffling)
TOLVA_ARCHIVE_KEY(isPartOfCompilation) TOLVA_ARCHIVE_KEY(isSystemLibraryItem) TOLVA_ARCHIVE_KEY(format)
TOLVA_ARCHIVE_KEY(fileSize) TOLVA_ARCHIVE_KEY(bitrate) TOLVA_ARCHIVE_KEY(sampleRate)
TOLVA_ARCHIVE_KEY(normalizationGainDb)
} // namespace Key

const VeskKitCore::Logging& archiveLog()
{
    static const VeskKitCore::Logging logging(QStringLiteral("ArchivableSong"), Log::library());
    return logging;
}




// Older archives wrote the distant past for "never played".
bool isDistantPast(const QDateTime& date)
{
    return date.date().year() <= 1;
}

// Lyrics that cannot be decoded cost only the lyrics: the exception is logged and swallowed here,
// so the rest of the song still loads.
std::optional<TimedLyrics> decodeTimedLyrics(const QJsonObject& object)
{
    const QJsonValue value = object.value(Key::timedLyrics);
    if (!value.isObject())
        return std::nullopt;
    try {
        return TimedLyrics::fromJson(value.toObject());
    } catch (const std::exception& error) {
        archiveLog().log(QStringLiteral("Failed to decode TimedLyrics: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}
} // namespace

// The Passkey parameter lets std::make_shared reach a public constructor while the type it needs
// stays private to the class. The URL text is passed separately from the parameters because
// fromJson must keep it exactly as it was stored.
ArchivableSong::ArchivableSong(Passkey, const Song::Parameters& parameters, std::optional<QString> filename,
                               QString assetURLString, bool isSystemLibraryItem)
    : Song(parameters)
    , filename_(std::move(filename))
    , assetURLString_(std::move(assetURLString))
    , isSystemLibraryItem_(isSystemLibraryItem)
{
}

ArchivableSongPtr ArchivableSong::make(const Song::Parameters& parameters, std::optional<QString> filename,
                                       bool isSystemLibraryItem)
{
    return std::make_shared<ArchivableSong>(Passkey{}, parameters, std::move(filename),
                                            parameters.assetUrl.toString(QUrl::FullyEncoded), isSystemLibraryItem);
}

// Starts from make, whose songs may report, and switches that off before anyone else holds the
// pointer. Unlike copy and fromJson it queues no step that turns reporting on again. An unsafe
// file name is cleared rather than refused, so the song then identifies itself by its URL text.
ArchivableSongPtr ArchivableSong::makeDetached(const Song::Parameters& parameters, std::optional<QString> filename,
                                               bool isSystemLibraryItem)
{
    if (filename && !isSafeFilename(*filename))
        filename.reset();
    auto song = make(parameters, std::move(filename), isSystemLibraryItem);
    song->setCanMarkAsModified(false);
    return song;
}

// Tries to resolve the name in the root folder and accepts it when that succeeds. assetUrl
// resolves names with the same function, so the check and the later use follow one rule.
bool ArchivableSong::isSafeFilename(const QString& name)
{
    return StoredSongURL::fileInFolder(QStringLiteral("/"), name).has_value();
}

void ArchivableSong::enableReportingLater(const ArchivableSongPtr& song)
{
    // The queued task holds only a weak pointer, so it neither keeps a discarded song alive nor
    // touches one that is already gone.
    std::weak_ptr<ArchivableSong> weak = song;
    VeskKitCore::onMainQueue([weak] {
        if (const auto alive = weak.lock())
            alive->setCanMarkAsModified(true);
    });
}

// Reads the source through its public getters, so any kind of Song can be copied. Values that the
// parameters do not carry, such as dates, counts and flags, are set afterwards while the copy is
// silent.
ArchivableSongPtr ArchivableSong::copy(const Song& song)
{
    const QUrl url = song.assetUrl();
    const QString urlText = url.toString(QUrl::FullyEncoded);
    const QString identifier = song.identifier();
    Song::Parameters parameters{
        .assetUrl = url,
        .title = song.title(),
        .artistName = song.artistName(),
        .albumArtistName = song.albumArtistName(),
        .composer = song.composer(),
        .albumTitle = song.albumTitle(),
        .albumTrackNumber = song.albumTrackNumber(),
        .albumTrackCount = song.albumTrackCount(),
        .discNumber = song.discNumber(),
        .discCount = song.discCount(),
        .dateReleased = song.dateReleased(),
        .yearReleased = song.yearReleased(),
        .partOfCompilation = song.isPartOfCompilation(),
        .genre = song.genre(),
        .lyrics = song.plainLyrics(),
        .timedLyrics = song.timedLyrics(),
        .playbackDuration = song.playbackDuration(),
        .format = song.format(),
        .fileSize = song.fileSize(),
        .bitrate = song.bitrate(),
        .sampleRate = song.sampleRate(),
        .normalizationGainDb = song.normalizationGainDb(),
    };
    auto copied = std::make_shared<ArchivableSong>(
        Passkey{}, parameters, identifier == urlText ? std::nullopt : std::optional(identifier), urlText,
        song.isSystemLibraryItem());
    // Must come before the setters below: the flag starts out true, and each overridden setter
    // would otherwise report a user edit to the library.
    copied->setCanMarkAsModified(false);
    copied->setDateAdded(song.dateAdded());
    copied->setDateImported(song.dateImported());
    copied->setDateLastPlayed(song.dateLastPlayed());
    copied->setPlayCount(song.playCount());
    copied->setSkipCount(song.skipCount());
    copied->setFavorite(song.isFavorite());
    copied->setHidden(song.isHidden());
    copied->setSkipWhenShuffling(song.skipWhenShuffling());
    // Comes last so that the main queue cannot turn reporting on while stored values are still
    // being set, even if this runs on another thread.
    enableReportingLater(copied);
    return copied;
}

// Absent optional values leave their key out, with dateLastPlayed as the exception. Counts, track
// numbers and flags are written even when they are zero or false.
QJsonObject ArchivableSong::toJson() const
{
    using ArchiveJson::insertOptional;
    QJsonObject object;
    insertOptional(object, Key::title, title());
    insertOptional(object, Key::lyrics, plainLyrics());
    if (const auto timed = timedLyrics())
        object.insert(Key::timedLyrics, timed->toJson());
    insertOptional(object, Key::composer, composer());
    insertOptional(object, Key::genre, genre());
    // Writes the stored text, not the URL resolved through the music folder, so an archive does
    // not take on the folder path of the moment and equality survives a round trip.
    object.insert(Key::assetURLString, assetURLString_);
    insertOptional(object, Key::filename, filename_);
    insertOptional(object, Key::artistName, artistName());
    insertOptional(object, Key::albumTitle, albumTitle());
    insertOptional(object, Key::albumArtistName, albumArtistName());
    object.insert(Key::playCount, playCount());
    object.insert(Key::skipCount, skipCount());
    object.insert(Key::albumTrackCount, albumTrackCount());
    object.insert(Key::albumTrackNumber, albumTrackNumber());
    object.insert(Key::discNumber, discNumber());
    object.insert(Key::discCount, discCount());
    object.insert(Key::playbackDuration, playbackDuration());
    object.insert(Key::dateAdded, ArchiveJson::dateValue(dateAdded()));
    object.insert(Key::dateImported, ArchiveJson::dateValue(dateImported()));
    const auto lastPlayed = dateLastPlayed();
    // The explicit null matters: fromJson takes null as "never played" but rejects an object that
    // lacks the key.
    object.insert(Key::dateLastPlayed, lastPlayed ? ArchiveJson::dateValue(*lastPlayed) : QJsonValue(QJsonValue::Null));
    if (const auto released = dateReleased())
        object.insert(Key::dateReleased, ArchiveJson::dateValue(*released));
    insertOptional(object, Key::yearReleased, yearReleased());
    object.insert(Key::isFavorite, isFavorite());
    object.insert(Key::isHidden, isHidden());
    object.insert(Key::skipWhenShuffling, skipWhenShuffling());
    object.insert(Key::isPartOfCompilation, isPartOfCompilation());
    object.insert(Key::isSystemLibraryItem, isSystemLibraryItem());
    insertOptional(object, Key::format, format());
    insertOptional(object, Key::fileSize, fileSize());
    insertOptional(object, Key::bitrate, bitrate());
    if (const auto rate = sampleRate())
        object.insert(Key::sampleRate, static_cast<double>(*rate));
    if (const auto gain = normalizationGainDb())
        object.insert(Key::normalizationGainDb, static_cast<double>(*gain));
    return object;
}

// Checks the URL text, then the dates, then the file name, and reports the first failure. The
// error target is written only on failure, so a caller that reuses one variable must look at the
// returned pointer. Other fields are lenient: a missing or mistyped value becomes absent, zero or
// false.
ArchivableSongPtr ArchivableSong::fromJson(const QJsonObject& object, DecodingError* error)
{
    const auto fail = [error](DecodingError code) {
        if (error)
            *error = code;
        return nullptr;
    };
    const auto urlText = ArchiveJson::string(object, Key::assetURLString);
    if (!urlText)
        return fail(DecodingError::missingAssetURL);
    const auto added = ArchiveJson::date(object, Key::dateAdded);
    const auto imported = ArchiveJson::date(object, Key::dateImported);
    const QJsonValue lastPlayedValue = object.value(Key::dateLastPlayed);
    const auto lastPlayed = ArchiveJson::date(object, Key::dateLastPlayed);
    // A missing key yields an undefined value, which is not null, so it fails just like text that
    // is no date. Only an explicit null may come without a parsed date.
    if (!added || !imported || (!lastPlayedValue.isNull() && !lastPlayed))
        return fail(DecodingError::missingDate);
    const auto filename = ArchiveJson::string(object, Key::filename);
    // Unlike makeDetached, which drops such a name and keeps the song, decoding refuses the whole
    // song.
    if (filename && !isSafeFilename(*filename))
        return fail(DecodingError::unsafeFilename);

    Song::Parameters parameters{
        .assetUrl = QUrl(*urlText),
        .title = ArchiveJson::string(object, Key::title),
        .artistName = ArchiveJson::string(object, Key::artistName),
        .albumArtistName = ArchiveJson::string(object, Key::albumArtistName),
        .composer = ArchiveJson::string(object, Key::composer),
        .albumTitle = ArchiveJson::string(object, Key::albumTitle),
        .albumTrackNumber = ArchiveJson::int32(object, Key::albumTrackNumber).value_or(0),
        .albumTrackCount = ArchiveJson::int32(object, Key::albumTrackCount).value_or(0),
        .discNumber = ArchiveJson::int32(object, Key::discNumber).value_or(0),
        .discCount = ArchiveJson::int32(object, Key::discCount).value_or(0),
        .dateReleased = ArchiveJson::date(object, Key::dateReleased),
        // Without a stored year, the base takes the year of the release date.
        .yearReleased = ArchiveJson::int32(object, Key::yearReleased),
        .partOfCompilation = ArchiveJson::boolean(object, Key::isPartOfCompilation).value_or(false),
        .genre = ArchiveJson::string(object, Key::genre),
        .lyrics = ArchiveJson::string(object, Key::lyrics),
        .timedLyrics = decodeTimedLyrics(object),
        .playbackDuration = ArchiveJson::number(object, Key::playbackDuration).value_or(0),
        .format = ArchiveJson::string(object, Key::format),
        .fileSize = ArchiveJson::integer(object, Key::fileSize),
        .bitrate = ArchiveJson::integer(object, Key::bitrate),
        .sampleRate = ArchiveJson::float32(object, Key::sampleRate),
        .normalizationGainDb = ArchiveJson::float32(object, Key::normalizationGainDb),
    };
    // Does not go through make, which would derive the text by encoding the parsed URL again. The
    // text could then differ from the stored one, and with it equality, hash and, without a file
    // name, the identifier.
    auto song = std::make_shared<ArchivableSong>(
        Passkey{}, parameters, filename, *urlText,
        ArchiveJson::boolean(object, Key::isSystemLibraryItem).value_or(false));
    // Silences the song before its stored values are applied; otherwise loading an archive would
    // look like a series of user edits.
    song->setCanMarkAsModified(false);
    song->setDateAdded(*added);
    song->setDateImported(*imported);
    // A stored "0001-01-01T00:00:00Z" has year 1 and becomes no date, the same result as null.
    song->setDateLastPlayed(lastPlayed && !isDistantPast(*lastPlayed) ? lastPlayed : std::nullopt);
    song->setPlayCount(ArchiveJson::integer(object, Key::playCount).value_or(0));
    song->setSkipCount(ArchiveJson::integer(object, Key::skipCount).value_or(0));
    song->setFavorite(ArchiveJson::boolean(object, Key::isFavorite).value_or(false));
    song->setHidden(ArchiveJson::boolean(object, Key::isHidden).value_or(false));
    song->setSkipWhenShuffling(ArchiveJson::boolean(object, Key::skipWhenShuffling).value_or(false));
    // Queued only after the last stored value is in place, for the same reason as in copy.
    enableReportingLater(song);
    return song;
}

// Prefers the file name, so a song follows the music folder when that folder changes. It is
// resolved at each call and nothing is cached. Without a file name, without a folder, or when the
// name does not resolve inside it, the URL text decides.
QUrl ArchivableSong::assetUrl(const std::optional<QString>& filename, const QString& assetURLString)
{
    if (filename) {
        // The provider is installed on this path before the folder is asked for, so callers need
        // no setup of their own.
        TolvaCore::installMusicFolderProvider();
        if (const auto folder = StoredSongURL::musicFolderPath()) {
            if (auto inFolder = StoredSongURL::fileInFolder(*folder, *filename))
                return *inFolder;
        }
    }
    // Strict parsing refuses malformed text that Qt's default tolerant mode would try to repair.
    const QUrl parsed(assetURLString, QUrl::StrictMode);
    return parsed.isValid() ? parsed : QUrl::fromLocalFile(QString());
}

std::optional<QString> ArchivableSong::filename() const
{
    return filename_;
}

QString ArchivableSong::assetURLString() const
{
    return assetURLString_;
}

// The file name identifies the song when there is one, else the URL text. Lyrics are saved under
// this value, while isEqual compares the URL text alone, so two equal songs can have different
// identifiers.
QString ArchivableSong::identifier() const
{
    return filename_.value_or(assetURLString_);
}

// Ignores the URL handed to the base class at construction and resolves the stored fields anew.
QUrl ArchivableSong::assetUrl() const
{
    return assetUrl(filename_, assetURLString_);
}

void ArchivableSong::setAssetUrl(const QUrl&)
{
    // The URL follows the stored file name and URL text only.
}

AlbumPtr ArchivableSong::album() const
{
    const auto albumTitle = this->albumTitle();
    if (!albumTitle)
        return nullptr;
    // A song on a compilation is looked up by album title alone, because its tracks may carry
    // different artists. Other songs also pass their album artist name, which may itself be
    // absent.
    return LibraryAccess::shared().album(*albumTitle, isPartOfCompilation() ? std::nullopt : albumArtistName());
}

void ArchivableSong::setAlbum(const AlbumPtr&)
{
    // Looked up in the library at every read.
}

ArtistPtr ArchivableSong::albumArtist() const
{
    const auto name = albumArtistName();
    return name ? LibraryAccess::shared().artistNamed(*name) : nullptr;
}

void ArchivableSong::setAlbumArtist(const ArtistPtr&)
{
    // Looked up in the library at every read.
}

bool ArchivableSong::isSystemLibraryItem() const
{
    return isSystemLibraryItem_.load();
}

// Only the flag changes; unlike the user field setters this reports nothing to the library.
void ArchivableSong::setSystemLibraryItem(bool item)
{
    isSystemLibraryItem_.store(item);
}

// Does nothing while the flag is off. The lock also comes back empty when no shared pointer owns
// the song, so the library is handed an owning pointer or is not called.
void ArchivableSong::reportModification(std::optional<LibraryEntityModificationReason> reason)
{
    if (!canMarkAsModified())
        return;
    if (auto self = weak_from_this().lock())
        LibraryAccess::shared().didModifySong(self, reason);
}

// Checks the flag itself because callers run it after reportModification, which does not tell them
// whether it reported.
void ArchivableSong::saveLyrics()
{
    if (canMarkAsModified())
        LibraryAccess::shared().saveLyrics(identifier(), plainLyrics(), timedLyrics());
}

// Announces the change first and then hands over the user metadata, both only while the flag is
// on. The favorite, hidden and skip setters pass true for the cache version, the play and skip
// counts pass false.
void ArchivableSong::reportUserFieldChange(LibraryEntityModificationReason reason, bool bumpsEntityCacheVersion)
{
    reportModification(reason);
    if (!canMarkAsModified())
        return;
    if (auto self = weak_from_this().lock())
        LibraryAccess::shared().applyUserMetadata(self, bumpsEntityCacheVersion);
}

// There is no comparison with the old value, so setting the same value again still reports. The
// other user field setters below work the same way.
void ArchivableSong::setFavorite(bool favorite)
{
    Song::setFavorite(favorite);
    reportUserFieldChange(LibraryEntityModificationReason::favorite, true);
}

void ArchivableSong::setHidden(bool hidden)
{
    Song::setHidden(hidden);
    reportUserFieldChange(LibraryEntityModificationReason::hiddenStatus, true);
}

void ArchivableSong::setSkipWhenShuffling(bool skip)
{
    Song::setSkipWhenShuffling(skip);
    reportUserFieldChange(LibraryEntityModificationReason::skippedStatus, true);
}

void ArchivableSong::setPlayCount(qint64 count)
{
    Song::setPlayCount(count);
    reportUserFieldChange(LibraryEntityModificationReason::playbackCount, false);
}

void ArchivableSong::setSkipCount(qint64 count)
{
    Song::setSkipCount(count);
    reportUserFieldChange(LibraryEntityModificationReason::secondaryMetadata, false);
}

void ArchivableSong::setPlainLyrics(const std::optional<QString>& lyrics)
{
    // Compared before the base class stores the new text; afterwards the two would be equal and no
    // change would be noticed. Unchanged lyrics cause neither a report nor a save.
    const bool changed = plainLyrics() != lyrics;
    Song::setPlainLyrics(lyrics);
    if (!changed)
        return;
    reportModification(LibraryEntityModificationReason::secondaryMetadata);
    saveLyrics();
}

// Unlike setPlainLyrics this does not compare, so each call reports and saves while the flag is
// on. The save passes both the plain and the timed lyrics.
void ArchivableSong::setTimedLyrics(const std::optional<TimedLyrics>& lyrics)
{
    Song::setTimedLyrics(lyrics);
    reportModification(LibraryEntityModificationReason::secondaryMetadata);
    saveLyrics();
}

bool ArchivableSong::isEqual(const MediaEntity* other) const
{
    // The cast gives null for a null argument and for a song of another type, so both compare
    // unequal.
    const auto* song = dynamic_cast<const ArchivableSong*>(other);
    return song && song->assetURLString_ == assetURLString_;
}

// Must use the same field as isEqual, since equal songs need equal hashes in hashed containers.
std::size_t ArchivableSong::hash() const
{
    return qHash(assetURLString_);
}

} // namespace Tolva
