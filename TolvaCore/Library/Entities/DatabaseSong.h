#pragma once

#include "TolvaCore/Library/Context/LibraryError.h"

#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/UserMetadataRecord.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/LibraryEntityModificationReason.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Tolva {

class Library;
class LibraryDatabase;

// The song the library hands out for a row of `songs`: identified by the row's key, described by the
// row and its user_metadata row. Lyrics are read only when asked for. Changes of user fields and lyrics
// are reported to the library that made it (held weakly) and written to the user-metadata and lyrics
// stores, but only while the song may mark itself modified and only when the value really changed; the
// library hears of a change once it is stored, and a write that failed puts the stored values back.
class DatabaseSong;

// Asks a library song whose lyrics were never read to read them (a screen about to show them calls it);
// `applied` runs later on the main queue, only when that read gave the song lyrics. Answers whether a
// read started: false for a song that is not the library's or whose lyrics are loading or loaded.
bool loadLyricsIfNeeded(const SongPtr& song, std::function<void()> applied);

class DatabaseSong final : public Song, public std::enable_shared_from_this<DatabaseSong> {
public:
    enum class LyricsHydrationState { notLoaded = 0, loading = 1, loaded = 2 };

    DatabaseSong(const SongRecord& record, const std::optional<UserMetadataRecord>& userMetadata,
                 std::weak_ptr<Library> library);

    const QString& storedIdentifier() const { return storedIdentifier_; }
    const std::optional<QString>& filename() const { return filename_; }
    const QString& storedAssetURLString() const { return storedAssetURLString_; }
    bool canMarkAsModified() const { return canMarkAsModified_.load(); }

    // Loads the lyrics once, on the library's database queue; the completion runs later on the main
    // queue, with true only when this call applied lyrics.
    void hydrateLyrics(std::function<void(bool)> completion = {});
    LyricsHydrationState lyricsHydrationState() const;

    // The user-metadata row of a song kept outside the database (keyed by its identifier); none when it
    // has no user data and was never played, unless asked for anyway.
    static std::optional<UserMetadataRecord> userMetadataRecordFrom(const Song& song, bool evenWithoutUserData);

    QString identifier() const override { return storedIdentifier_; }
    // Follows the current music folder; an unsafe stored file name gives an empty URL.
    QUrl assetUrl() const override;
    void setAssetUrl(const QUrl&) override {}
    AlbumPtr album() const override;
    void setAlbum(const AlbumPtr&) override {}
    ArtistPtr albumArtist() const override;
    void setAlbumArtist(const ArtistPtr&) override {}
    bool isSystemLibraryItem() const override { return storedIsSystemLibraryItem_; }

    void setFavorite(bool favorite) override;
    void setHidden(bool hidden) override;
    void setSkipWhenShuffling(bool skip) override;
    void setPlayCount(qint64 count) override;
    void setSkipCount(qint64 count) override;
    void setDateLastPlayed(const std::optional<QDateTime>& date) override;
    void setPlainLyrics(const std::optional<QString>& lyrics) override;
    void setTimedLyrics(const std::optional<TimedLyrics>& lyrics) override;
    // Takes the count and last-played date a stored play left in the row, without reporting; the other
    // user fields keep what the song holds (a flag write may still be on its way).
    void takeRecordedPlay(const UserMetadataRecord& stored);

    bool isEqual(const MediaEntity* other) const override;
    std::size_t hash() const override;

private:
    // A lyrics write stores only the kind it changed, so the stored other kind is never erased.
    enum class SideStore { userMetadataBumpingVersion, userMetadata, plainLyrics, timedLyrics };

    using WriteCompletion = LibraryWriteCompletion;

    static Parameters parameters(const SongRecord& record);
    // Sets the user fields without reporting; no record means none of them set.
    void applyUserMetadata(const std::optional<UserMetadataRecord>& stored);
    // Puts back what is stored for the side store of a write that failed.
    void restoreStored(SideStore store, const LibraryDatabase& database);
    void report(LibraryEntityModificationReason reason, SideStore store);
    // Setters store first, then report a real change while the song may mark itself modified.
    void reportIfChanged(bool changed, LibraryEntityModificationReason reason, SideStore store);
    // Before a lyrics write, the stored lyrics are loaded so the write keeps what it does not change.
    void loadStoredLyricsBeforeWrite();
    void applyStoredLyrics(const std::optional<QString>& plain, const std::optional<TimedLyrics>& timed);

    const QString storedIdentifier_;
    const std::optional<QString> filename_;
    const QString storedAssetURLString_;
    const bool storedIsSystemLibraryItem_;
    const std::weak_ptr<Library> library_;
    std::atomic<bool> canMarkAsModified_{true};
    mutable std::mutex lyricsStateMutex_;
    LyricsHydrationState lyricsHydrationState_ = LyricsHydrationState::notLoaded;
    // Moves at every lyrics write, so a hydration that started earlier does not apply stale lyrics.
    std::uint64_t lyricsWriteGeneration_ = 0;
};

} // namespace Tolva
