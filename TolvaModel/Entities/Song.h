#pragma once

#include "TolvaModel/Entities/MediaEntity.h"
#include "TolvaModel/Entities/SongSpec.h"
#include "TolvaModel/Lyrics/TimedLyrics.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QDateTime>
#include <QUrl>

#include <memory>
#include <optional>

namespace Tolva {

// One audio item. Every accessor is virtual so that the database-backed and archived songs can take
// fields over; generic code reads and writes songs only through them.
//
// "Never played" is an absent dateLastPlayed (stored as NULL), not a distant-past date.
// The song refers to its album and album artist weakly: albums and artists own their songs, so the
// graph is released with whatever holds the albums and artists.
class Song : public MediaEntity, public SongSpec, public VeskKitCore::Sortable {
public:
    // The designated initialiser's arguments, in their order (designated initialisers must follow it).
    struct Parameters {
        QUrl assetUrl{};
        std::optional<QString> title{};
        std::optional<QString> artistName{};
        std::optional<QString> albumArtistName{};
        std::optional<QString> composer{};
        std::optional<QString> albumTitle{};
        int albumTrackNumber = 0;
        int albumTrackCount = 0;
        int discNumber = 0;
        int discCount = 0;
        std::optional<QDateTime> dateReleased{};
        std::optional<int> yearReleased{}; // when absent, the year of dateReleased in local time
        bool partOfCompilation = false;
        std::optional<QString> genre{};
        std::optional<QString> lyrics{}; // stored as plainLyrics
        std::optional<TimedLyrics> timedLyrics{};
        double playbackDuration = 0;
        std::optional<QString> format{};
        std::optional<qint64> fileSize{};
        std::optional<qint64> bitrate{};
        std::optional<float> sampleRate{};
        std::optional<float> normalizationGainDb{};
    };

    explicit Song(const Parameters& parameters);

    std::optional<QString> title() const override;
    virtual void setTitle(const std::optional<QString>& title);
    QUrl assetUrl() const override;
    virtual void setAssetUrl(const QUrl& url);
    std::optional<QString> artistName() const override;
    virtual void setArtistName(const std::optional<QString>& name);
    std::optional<QString> albumArtistName() const override;
    virtual void setAlbumArtistName(const std::optional<QString>& name);
    std::optional<QString> albumTitle() const override;
    virtual void setAlbumTitle(const std::optional<QString>& title);
    AlbumPtr album() const override;
    virtual void setAlbum(const AlbumPtr& album);
    ArtistPtr albumArtist() const override;
    virtual void setAlbumArtist(const ArtistPtr& artist);
    std::optional<QString> composer() const override;
    virtual void setComposer(const std::optional<QString>& composer);
    std::optional<QString> genre() const override;
    virtual void setGenre(const std::optional<QString>& genre);
    // The LRC text of non-empty timed lyrics, else the plain lyrics. Writing changes only the plain
    // lyrics, and only when the value differs.
    std::optional<QString> lyrics() const override;
    virtual void setLyrics(const std::optional<QString>& lyrics);
    virtual std::optional<QString> plainLyrics() const;
    virtual void setPlainLyrics(const std::optional<QString>& lyrics);
    virtual std::optional<TimedLyrics> timedLyrics() const;
    virtual void setTimedLyrics(const std::optional<TimedLyrics>& lyrics);
    // Non-empty timed lyrics, else the plain lyrics read as LRC when that gives at least one line.
    virtual std::optional<TimedLyrics> effectiveTimedLyrics() const;
    virtual bool hasPlainLyrics() const;
    virtual void setHasPlainLyrics(bool has);
    virtual bool hasTimedLyrics() const;
    virtual void setHasTimedLyrics(bool has);
    qint64 playCount() const override;
    void setPlayCount(qint64 count) override;
    qint64 skipCount() const override;
    void setSkipCount(qint64 count) override;
    double playbackDuration() const override;
    virtual void setPlaybackDuration(double seconds);
    QDateTime dateAdded() const override;
    virtual void setDateAdded(const QDateTime& date);
    QDateTime dateImported() const override;
    virtual void setDateImported(const QDateTime& date);
    std::optional<QDateTime> dateLastPlayed() const override;
    virtual void setDateLastPlayed(const std::optional<QDateTime>& date);
    virtual std::optional<QDateTime> dateReleased() const;
    virtual void setDateReleased(const std::optional<QDateTime>& date);
    std::optional<int> yearReleased() const override;
    virtual void setYearReleased(std::optional<int> year);
    bool isFavorite() const override;
    void setFavorite(bool favorite) override;
    virtual bool isHidden() const;
    virtual void setHidden(bool hidden);
    virtual bool skipWhenShuffling() const;
    virtual void setSkipWhenShuffling(bool skip);
    // False here; the library's and the archive's songs answer their stored flag.
    virtual bool isSystemLibraryItem() const;
    bool isPartOfCompilation() const override;
    virtual void setPartOfCompilation(bool part);
    int albumTrackNumber() const override;
    virtual void setAlbumTrackNumber(int number);
    virtual int albumTrackCount() const;
    virtual void setAlbumTrackCount(int count);
    virtual int discNumber() const;
    virtual void setDiscNumber(int number);
    virtual int discCount() const;
    virtual void setDiscCount(int count);
    virtual std::optional<QString> format() const;
    virtual void setFormat(const std::optional<QString>& format);
    virtual std::optional<qint64> fileSize() const;
    virtual void setFileSize(std::optional<qint64> bytes);
    virtual std::optional<qint64> bitrate() const;
    virtual void setBitrate(std::optional<qint64> bitrate);
    virtual std::optional<float> sampleRate() const;
    virtual void setSampleRate(std::optional<float> hertz);
    virtual std::optional<float> normalizationGainDb() const;
    virtual void setNormalizationGainDb(std::optional<float> gain);
    // The absolute, percent-encoded string of assetUrl().
    QString identifier() const override;

    // Equal to a song of the same class with an equal asset URL; the hash is that of the URL as
    // stored (no file-system access, so it never changes under a hashed container).
    bool isEqual(const MediaEntity* other) const override;
    std::size_t hash() const override;

    // Sortable: the title, or "No title"; collation adds the artist and album after tabs so that
    // equal titles order by artist, then album.
    QString sortName() const override;
    QString stringForCollation() const override;

private:
    struct Stored {
        std::optional<QString> title;
        QUrl assetUrl;
        std::optional<QString> artistName;
        std::optional<QString> albumArtistName;
        std::optional<QString> albumTitle;
        std::weak_ptr<Album> album;
        std::weak_ptr<Artist> albumArtist;
        std::optional<QString> composer;
        std::optional<QString> genre;
        std::optional<QString> plainLyrics;
        std::optional<TimedLyrics> timedLyrics;
        bool hasPlainLyrics = false;
        bool hasTimedLyrics = false;
        qint64 playCount = 0;
        qint64 skipCount = 0;
        double playbackDuration = 0;
        QDateTime dateAdded;
        QDateTime dateImported;
        std::optional<QDateTime> dateLastPlayed;
        std::optional<QDateTime> dateReleased;
        std::optional<int> yearReleased;
        bool isFavorite = false;
        bool isHidden = false;
        bool skipWhenShuffling = false;
        bool isPartOfCompilation = false;
        int albumTrackNumber = 0;
        int albumTrackCount = 0;
        int discNumber = 0;
        int discCount = 0;
        std::optional<QString> format;
        std::optional<qint64> fileSize;
        std::optional<qint64> bitrate;
        std::optional<float> sampleRate;
        std::optional<float> normalizationGainDb;
    };
    Stored stored_;
};

} // namespace Tolva
