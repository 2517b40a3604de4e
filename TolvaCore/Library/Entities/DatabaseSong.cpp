/*
 * Connects a song in memory with its stored record, user metadata and lyrics. A setter changes the
 * value in memory, then reports it to the library for storing; the completion announces the change
 * or, after a failed write, reads the stored values back. Values coming from storage go through
 * the base-class setters with reporting off, so they are not written again. Lyrics are loaded
 * separately, on the database queue or just before a lyrics write, and a mutex-guarded state and
 * write counter keep a late load from replacing newer lyrics.
 */
#include "TolvaCore/Library/Entities/DatabaseSong.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryInternals.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaModel/Entities/SongNaming.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QHashFunctions>

namespace Tolva {

namespace {

// Keeps a missing value missing; a 0 would read as a real gain or rate.
std::optional<float> narrowed(const std::optional<double>& value)
{
    return value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt;
}

// Filling a song from storage never reports: the switch is off for the duration of a scope.
class ReportingSuspended {
public:
    // Scopes can nest: with the flag on, the outer one saves true and the inner one false, so the
    // inner end leaves reporting off and the outer end turns it on again.
    explicit ReportingSuspended(std::atomic<bool>& flag) : flag_(flag), previous_(flag.exchange(false)) {}
    ~ReportingSuspended() { flag_.store(previous_); }
    ReportingSuspended(const ReportingSuspended&) = delete;
    ReportingSuspended& operator=(const ReportingSuspended&) = delete;

private:
    std::atomic<bool>& flag_;
    bool previous_;
};

} // namespace

// Runs before the base Song is constructed, so it may read the record but no member of this
// object.
Song::Parameters DatabaseSong::parameters(const SongRecord& record)
{
    Parameters p;
    // The URL follows the music folder at every read (assetUrl), so none is stored.
    p.title = record.title;
    p.artistName = record.artistName;
    p.albumArtistName = record.albumArtistName;
    p.composer = record.composer;
    p.albumTitle = record.albumTitle;
    p.albumTrackNumber = static_cast<int>(record.albumTrackNumber);
    p.albumTrackCount = static_cast<int>(record.albumTrackCount);
    p.discNumber = static_cast<int>(record.discNumber);
    p.discCount = static_cast<int>(record.discCount);
    p.dateReleased = record.dateReleased;
    p.yearReleased = record.yearReleased ? std::optional<int>(static_cast<int>(*record.yearReleased)) : std::nullopt;
    p.partOfCompilation = record.isPartOfCompilation;
    p.genre = record.genre;
    p.playbackDuration = record.playbackDuration;
    p.format = record.format;
    p.fileSize = record.fileSize;
    p.bitrate = record.bitrate;
    p.sampleRate = narrowed(record.sampleRate);
    p.normalizationGainDb = narrowed(record.normalizationGainDb);
    return p;
}

DatabaseSong::DatabaseSong(const SongRecord& record, const std::optional<UserMetadataRecord>& userMetadata,
                           std::weak_ptr<Library> library)
    : Song(parameters(record)), storedIdentifier_(record.id), filename_(record.filename),
      storedAssetURLString_(record.assetURL), storedIsSystemLibraryItem_(record.isSystemLibraryItem),
      library_(std::move(library))
{
    Song::setDateAdded(record.dateAdded);
    Song::setDateImported(record.dateImported);
    applyUserMetadata(userMetadata);
}

void DatabaseSong::applyUserMetadata(const std::optional<UserMetadataRecord>& stored)
{
    ReportingSuspended filling(canMarkAsModified_);
    // A song without stored metadata gets the defaults of an empty record. The fields are assigned
    // even then, so a restore also undoes a value whose first write failed.
    const UserMetadataRecord none;
    const UserMetadataRecord& record = stored ? *stored : none;
    Song::setFavorite(record.isFavorite);
    Song::setHidden(record.isHidden);
    Song::setSkipWhenShuffling(record.skipWhenShuffling);
    Song::setPlayCount(record.playCount);
    Song::setSkipCount(record.skipCount);
    Song::setDateLastPlayed(record.dateLastPlayed);
}

// Copies just the play count and date, without reporting them. The flags and the skip count keep
// their values in memory, which may be newer than this record.
void DatabaseSong::takeRecordedPlay(const UserMetadataRecord& stored)
{
    ReportingSuspended filling(canMarkAsModified_);
    Song::setPlayCount(stored.playCount);
    Song::setDateLastPlayed(stored.dateLastPlayed);
}

void DatabaseSong::restoreStored(SideStore store, const LibraryDatabase& database)
{
    try {
        // Both metadata stores share one record, so either restores the full set of fields. The
        // lyrics stores likewise restore plain and timed together, and a missing lyrics record
        // clears both.
        if (store == SideStore::userMetadata || store == SideStore::userMetadataBumpingVersion) {
            applyUserMetadata(database.userMetadata().userMetadataRecord(storedIdentifier_));
            return;
        }
        const auto record = database.lyrics().lyricsRecord(storedIdentifier_);
        applyStoredLyrics(record ? record->plain : std::nullopt, record ? record->timedLyrics() : std::nullopt);
    } catch (const std::exception& error) {
        // Nothing stored can be read either: the song keeps its values until the library reloads.
        qCWarning(Log::library).noquote() << "The stored values of" << storedIdentifier_ << "could not be read back:" << error.what();
    }
}

QUrl DatabaseSong::assetUrl() const
{
    return SongRecord::resolvedAssetURL(filename_, storedAssetURLString_).value_or(QUrl());
}

AlbumPtr DatabaseSong::album() const
{
    const auto title = albumTitle();
    const auto library = library_.lock();
    if (!title || !library)
        return nullptr;
    // The key must be built with the same display artist name as the library's own album keys,
    // which is why the compilation flag goes in. The album is looked up at each call and not kept
    // on the song.
    return library->lookups().albumForKey(AlbumRow::key(*title, AlbumRow::displayArtistName(albumArtistName(), isPartOfCompilation())));
}

ArtistPtr DatabaseSong::albumArtist() const
{
    const auto name = albumArtistName();
    const auto library = library_.lock();
    if (!name || !library)
        return nullptr;
    return library->lookups().cachedArtistNamed(*name);
}

// MARK: Reporting changes

void DatabaseSong::report(LibraryEntityModificationReason reason, SideStore store)
{
    // Only songs the library shares can be reported; a song made on its own has no one to tell.
    const SongPtr self = weak_from_this().lock();
    if (!self)
        return;
    const auto library = library_.lock();
    if (!library)
        return;
    // Announced once stored; a write that failed puts the stored values back and tells the user.
    WriteCompletion stored = [weak = weak_from_this(), owner = library_, reason, store](const std::optional<LibraryError>& failure) {
        // Song and library are held weakly, so this completion keeps neither alive; if either is
        // gone there is nothing to announce or restore.
        const auto song = weak.lock();
        const auto library = owner.lock();
        if (!song || !library)
            return;
        if (!failure) {
            library->mutations().didModifySong(song, reason);
            return;
        }
        if (const auto database = libraryContext(*library).openedDatabase())
            song->restoreStored(store, *database);
        library->changes().reportWriteFailure(titleOrIdentifier(*song), *failure);
    };
    // Favorite, hidden and shuffle-skip changes pass true; play count, skip count and last-played
    // date pass false. For lyrics both kinds are handed over, and Parts names the one that was
    // set.
    switch (store) {
    case SideStore::userMetadataBumpingVersion:
        library->storeUserMetadata(self, true, std::move(stored));
        break;
    case SideStore::userMetadata:
        library->storeUserMetadata(self, false, std::move(stored));
        break;
    case SideStore::plainLyrics:
        library->storeLyrics(storedIdentifier_, plainLyrics(), timedLyrics(), LyricsStorage::Parts::plainOnly, std::move(stored));
        break;
    case SideStore::timedLyrics:
        library->storeLyrics(storedIdentifier_, plainLyrics(), timedLyrics(), LyricsStorage::Parts::timedOnly, std::move(stored));
        break;
    }
}

void DatabaseSong::reportIfChanged(bool changed, LibraryEntityModificationReason reason, SideStore store)
{
    // Setting an equal value, or any value while reporting is off, stores and announces nothing,
    // though the caller has already assigned it in memory.
    if (changed && canMarkAsModified())
        report(reason, store);
}

void DatabaseSong::setFavorite(bool favorite)
{
    // The old value must be read before the assignment, and the assignment must precede the
    // report, because the library is handed the song itself and not the new value.
    const auto previous = Song::isFavorite();
    Song::setFavorite(favorite);
    reportIfChanged(previous != favorite, LibraryEntityModificationReason::favorite, SideStore::userMetadataBumpingVersion);
}

void DatabaseSong::setHidden(bool hidden)
{
    const auto previous = Song::isHidden();
    Song::setHidden(hidden);
    reportIfChanged(previous != hidden, LibraryEntityModificationReason::hiddenStatus, SideStore::userMetadataBumpingVersion);
}

void DatabaseSong::setSkipWhenShuffling(bool skip)
{
    const auto previous = Song::skipWhenShuffling();
    Song::setSkipWhenShuffling(skip);
    reportIfChanged(previous != skip, LibraryEntityModificationReason::skippedStatus, SideStore::userMetadataBumpingVersion);
}

void DatabaseSong::setPlayCount(qint64 count)
{
    const auto previous = Song::playCount();
    Song::setPlayCount(count);
    reportIfChanged(previous != count, LibraryEntityModificationReason::playbackCount, SideStore::userMetadata);
}

void DatabaseSong::setDateLastPlayed(const std::optional<QDateTime>& date)
{
    const auto previous = Song::dateLastPlayed();
    Song::setDateLastPlayed(date);
    // Shares its reason with setPlayCount, so changing both makes two reports.
    reportIfChanged(previous != date, LibraryEntityModificationReason::playbackCount, SideStore::userMetadata);
}

void DatabaseSong::setSkipCount(qint64 count)
{
    const auto previous = Song::skipCount();
    Song::setSkipCount(count);
    reportIfChanged(previous != count, LibraryEntityModificationReason::secondaryMetadata, SideStore::userMetadata);
}

void DatabaseSong::setPlainLyrics(const std::optional<QString>& lyrics)
{
    // Must come before the previous value is read. With "abc" stored but not loaded, clearing the
    // lyrics would otherwise compare nothing with nothing, see no change and leave "abc" in
    // storage.
    loadStoredLyricsBeforeWrite();
    const auto previous = Song::plainLyrics();
    Song::setPlainLyrics(lyrics);
    reportIfChanged(previous != lyrics, LibraryEntityModificationReason::secondaryMetadata, SideStore::plainLyrics);
}

void DatabaseSong::setTimedLyrics(const std::optional<TimedLyrics>& lyrics)
{
    loadStoredLyricsBeforeWrite();
    Song::setTimedLyrics(lyrics);
    // Timed lyrics are not compared with the old ones, so setting equal ones is still reported.
    if (canMarkAsModified())
        report(LibraryEntityModificationReason::secondaryMetadata, SideStore::timedLyrics);
}

// MARK: Lyrics

DatabaseSong::LyricsHydrationState DatabaseSong::lyricsHydrationState() const
{
    std::lock_guard lock(lyricsStateMutex_);
    return lyricsHydrationState_;
}

void DatabaseSong::applyStoredLyrics(const std::optional<QString>& plain, const std::optional<TimedLyrics>& timed)
{
    ReportingSuspended applying(canMarkAsModified_);
    Song::setPlainLyrics(plain);
    Song::setTimedLyrics(timed);
}

// A lyrics write saves both the plain and the timed lyrics of the song; when they were never loaded,
// the stored ones are loaded first, so writing one kind keeps the other instead of erasing it.
void DatabaseSong::loadStoredLyricsBeforeWrite()
{
    // With reporting off the new value is not going to storage, so no stored lyrics need keeping.
    if (!canMarkAsModified())
        return;
    {
        std::lock_guard lock(lyricsStateMutex_);
        // Counted before the early return, so a hydrateLyrics read still under way finds a
        // different number and drops its result.
        ++lyricsWriteGeneration_;
        if (lyricsHydrationState_ == LyricsHydrationState::loaded)
            return;
        // Set before the read, so a later hydrateLyrics does not start another. A load already
        // under way is not waited for; the stored lyrics are read here, on the calling thread.
        lyricsHydrationState_ = LyricsHydrationState::loaded;
    }
    const auto library = library_.lock();
    const auto database = library ? libraryContext(*library).database() : nullptr;
    if (!database)
        return;
    try {
        if (const auto record = database->lyrics().lyricsRecord(storedIdentifier_))
            applyStoredLyrics(record->plain, record->timedLyrics());
    } catch (const std::exception& error) {
        // Nothing stored can be read: the write goes ahead with what the song holds.
        qCWarning(Log::library).noquote() << "The stored lyrics of" << storedIdentifier_ << "could not be read before a write:" << error.what();
    }
}

// Claims the load under the mutex, reads on the database queue, then applies the result on the
// main queue. The completion also runs there: true means lyrics were applied, false that another
// load or a write came first, there was no database, the read failed or nothing but empty lyrics
// was found.
void DatabaseSong::hydrateLyrics(std::function<void(bool)> completion)
{
    const auto finish = [](std::function<void(bool)> completion, bool applied) {
        VeskKitCore::onMainQueue([completion = std::move(completion), applied] {
            if (completion)
                completion(applied);
        });
    };
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(lyricsStateMutex_);
        if (lyricsHydrationState_ != LyricsHydrationState::notLoaded) {
            finish(std::move(completion), false);
            return;
        }
        lyricsHydrationState_ = LyricsHydrationState::loading;
        // Remembered in the same locked step as the state. If it is 0 and setPlainLyrics runs
        // during the read, the counter becomes 1 and the result is discarded, as it may predate
        // that write.
        generation = lyricsWriteGeneration_;
    }
    const auto setLoaded = [this] {
        std::lock_guard lock(lyricsStateMutex_);
        lyricsHydrationState_ = LyricsHydrationState::loaded;
    };
    const auto library = library_.lock();
    if (!library || !libraryContext(*library).database()) {
        setLoaded();
        finish(std::move(completion), false);
        return;
    }
    libraryContext(*library).enqueueOnDatabaseQueue([weak = weak_from_this(), owner = library_, generation,
                                                     completion = std::move(completion)]() mutable {
        const auto song = weak.lock();
        const auto library = owner.lock();
        if (!song || !library)
            return;
        std::optional<LyricsRecord> record;
        if (const auto database = libraryContext(*library).openedDatabase())
            try {
                record = database->lyrics().lyricsRecord(song->storedIdentifier_);
            } catch (const std::exception& error) {
                qCWarning(Log::library).noquote() << "The lyrics of" << song->storedIdentifier_ << "could not be read:" << error.what();
                // A failed read ends like a missing record: nothing is applied, yet the state
                // becomes loaded.
                record.reset();
            }
        VeskKitCore::onMainQueue([song, record = std::move(record), generation, completion = std::move(completion)] {
            const std::optional<QString> plain = record ? record->plain : std::nullopt;
            const std::optional<TimedLyrics> timed = record ? record->timedLyrics() : std::nullopt;
            bool applied = false;
            {
                std::unique_lock lock(song->lyricsStateMutex_);
                const bool unchanged = song->lyricsWriteGeneration_ == generation;
                song->lyricsHydrationState_ = LyricsHydrationState::loaded;
                // The mutex guards the state and the counter, not the lyrics. It is released
                // before the completion runs, which may ask for the state and lock it again.
                lock.unlock();
                // An empty plain text without timed lyrics counts as nothing found: the song keeps
                // what it holds and the completion gets false.
                if (unchanged && ((plain && !plain->isEmpty()) || (timed && !timed->isEmpty()))) {
                    song->applyStoredLyrics(plain, timed);
                    applied = true;
                }
            }
            if (completion)
                completion(applied);
        });
    });
}

// True means a load was requested, not that lyrics exist; `applied` follows on the main queue if
// the load brought some. A null song, another kind of song, or one already loading or loaded gives
// false.
bool loadLyricsIfNeeded(const SongPtr& song, std::function<void()> applied)
{
    const auto stored = std::dynamic_pointer_cast<DatabaseSong>(song);
    if (!stored || stored->lyricsHydrationState() != DatabaseSong::LyricsHydrationState::notLoaded)
        return false;
    stored->hydrateLyrics([applied = std::move(applied)](bool gotLyrics) {
        if (gotLyrics && applied)
            applied();
    });
    return true;
}

// MARK: Identity

bool DatabaseSong::isEqual(const MediaEntity* other) const
{
    // Two objects for the same stored song are equal even when their values in memory differ. Null
    // or another entity type fails the cast and compares unequal.
    const auto* song = dynamic_cast<const DatabaseSong*>(other);
    return song && song->storedIdentifier_ == storedIdentifier_;
}

std::size_t DatabaseSong::hash() const
{
    // Uses the same identifier as isEqual, since equal songs must have equal hashes.
    return qHash(storedIdentifier_);
}

std::optional<UserMetadataRecord> DatabaseSong::userMetadataRecordFrom(const Song& song, bool evenWithoutUserData)
{
    const bool hasUserData = song.isFavorite() || song.isHidden() || song.skipWhenShuffling() || song.playCount() > 0
                             || song.skipCount() > 0;
    // A last-played date alone is enough for a record. With no flags, zero counts and no date the
    // result is empty, unless evenWithoutUserData is set: then a song just un-favorited still
    // yields a record of defaults that can replace an older one.
    if (!hasUserData && !song.dateLastPlayed() && !evenWithoutUserData)
        return std::nullopt;
    // Filled by position, so the order must follow the fields of UserMetadataRecord; the last
    // value is the current time.
    return UserMetadataRecord{song.identifier(), song.isFavorite(),   song.isHidden(),
                              song.skipWhenShuffling(), song.playCount(), song.skipCount(),
                              song.dateLastPlayed(), VeskKitCore::Clock::current().now()};
}

} // namespace Tolva
