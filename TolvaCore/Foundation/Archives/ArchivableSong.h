#pragma once

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/LibraryEntityModificationReason.h"

#include <QJsonObject>

#include <atomic>
#include <memory>
#include <optional>

namespace Tolva {

class ArchivableSong;
using ArchivableSongPtr = std::shared_ptr<ArchivableSong>;

// A song that lives outside the library database: made by import from a file's tags, by the system
// library import, copied from library songs for snapshots and payloads, or read from an archive. It
// keeps its asset URL text and its file name (relative to the music folder), finds its album and
// album artist through the library, and reports every change of a user field or of its lyrics to the
// library while it may mark itself as modified.
//
// A decoded or copied song stays silent until the main queue has run once after it was made, so
// setting its stored counts and flags while it is built reports nothing. Always held by a shared
// pointer (the factories below are the only way to make one).
class ArchivableSong : public Song, public std::enable_shared_from_this<ArchivableSong> {
public:
    // Reports at once: writes made after this report like any other.
    static ArchivableSongPtr make(const Song::Parameters& parameters, std::optional<QString> filename,
                                  bool isSystemLibraryItem);
    // The same values as the song; a file name only when its identifier is not its URL text.
    static ArchivableSongPtr copy(const Song& song);
    // A song of another machine's library: it never reports a change to this library. A file name that
    // could reach outside the music folder is dropped.
    static ArchivableSongPtr makeDetached(const Song::Parameters& parameters, std::optional<QString> filename,
                                          bool isSystemLibraryItem);
    // No "..", no leading "/", no NUL: the name stays inside whatever folder it is resolved in.
    static bool isSafeFilename(const QString& name);

    // The stored form, under the field names (dates as ISO 8601 text in UTC; "never played" as no
    // "dateLastPlayed" value but the key present as null).
    QJsonObject toJson() const;
    enum class DecodingError { missingAssetURL, missingDate, unsafeFilename };
    // Null when "assetURLString" or one of the three dates is missing, or the file name could reach
    // outside the music folder.
    static ArchivableSongPtr fromJson(const QJsonObject& object, DecodingError* error = nullptr);

    // The music folder plus the file name when both exist and the name stays inside the folder; else
    // the URL text parsed; else a file URL of the empty path.
    static QUrl assetUrl(const std::optional<QString>& filename, const QString& assetURLString);

    std::optional<QString> filename() const;
    QString assetURLString() const;
    bool canMarkAsModified() const noexcept { return canMarkAsModified_.load(); }
    void setCanMarkAsModified(bool can) noexcept { canMarkAsModified_.store(can); }

    // Tells the library about a change, while the song may mark itself as modified.
    void reportModification(std::optional<LibraryEntityModificationReason> reason);
    // Hands the song's lyrics to the lyrics store, while the song may mark itself as modified.
    void saveLyrics();

    QString identifier() const override;
    QUrl assetUrl() const override;
    void setAssetUrl(const QUrl& url) override;
    AlbumPtr album() const override;
    void setAlbum(const AlbumPtr& album) override;
    ArtistPtr albumArtist() const override;
    void setAlbumArtist(const ArtistPtr& artist) override;
    bool isSystemLibraryItem() const override;
    void setSystemLibraryItem(bool item);

    void setFavorite(bool favorite) override;
    void setHidden(bool hidden) override;
    void setSkipWhenShuffling(bool skip) override;
    void setPlayCount(qint64 count) override;
    void setSkipCount(qint64 count) override;
    void setPlainLyrics(const std::optional<QString>& lyrics) override;
    void setTimedLyrics(const std::optional<TimedLyrics>& lyrics) override;

    // Equal to another archived song with the same asset URL text, whatever the file names.
    bool isEqual(const MediaEntity* other) const override;
    std::size_t hash() const override;

private:
    struct Passkey {};

public:
    ArchivableSong(Passkey, const Song::Parameters& parameters, std::optional<QString> filename,
                   QString assetURLString, bool isSystemLibraryItem);

private:
    // Stored values set while the song is silent, and the queued step that lets it report again.
    static void enableReportingLater(const ArchivableSongPtr& song);
    void reportUserFieldChange(LibraryEntityModificationReason reason, bool bumpsEntityCacheVersion);

    const std::optional<QString> filename_;
    const QString assetURLString_;
    std::atomic<bool> isSystemLibraryItem_;
    std::atomic<bool> canMarkAsModified_{true};
};

} // namespace Tolva
