/*
 * Holds a song's fields in one struct and lets each plain accessor copy a single field in or out
 * under the entity's lock. The derived reads (lyrics, identifier, equality, hash and sort strings)
 * go through the virtual accessors instead of the struct, so a subclass that takes a field over
 * changes them too. As each read locks for itself, a result built from several fields is not one
 * snapshot: a writer on another thread can come in between. Lyrics are kept in a plain and a timed
 * form, and the timed form wins when it is not empty.
 */
#include "TolvaModel/Entities/Song.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/EntityRoles.h"
#include "TolvaModel/Lyrics/LyricsParser.h"

#include "VeskKitCore/Clock.h"

#include <QHashFunctions>

namespace Tolva {

static_assert(TitledEntity<Song>);

// The title is stored twice, as the inherited name and as the song's own title. They start equal
// but are independent afterwards: setTitle() leaves name() alone, and setName() leaves title()
// alone. Fields without a parameter, such as the play counts, the flags and the album links, keep
// the defaults of the struct.
Song::Song(const Parameters& p)
    : MediaEntity(p.title)
{
    // Added and imported are two readings of the clock, as two separate events.
    stored_.dateAdded = VeskKitCore::Clock::current().now();
    stored_.assetUrl = p.assetUrl;
    stored_.title = p.title;
    stored_.artistName = p.artistName;
    stored_.albumArtistName = p.albumArtistName;
    stored_.composer = p.composer;
    stored_.albumTitle = p.albumTitle;
    stored_.albumTrackNumber = p.albumTrackNumber;
    stored_.albumTrackCount = p.albumTrackCount;
    stored_.discNumber = p.discNumber;
    stored_.discCount = p.discCount;
    stored_.dateImported = VeskKitCore::Clock::current().now();
    stored_.dateReleased = p.dateReleased;
    // With a release date of 2019-12-31 23:30 UTC and no year, a machine at UTC+1 stores 2020,
    // because the year is taken after conversion to local time. An invalid date leaves the year
    // absent.
    stored_.yearReleased = p.yearReleased;
    // A given year is kept even when it disagrees with the date.
    if (p.dateReleased && !p.yearReleased && p.dateReleased->isValid())
        stored_.yearReleased = p.dateReleased->toLocalTime().date().year();
    stored_.isPartOfCompilation = p.partOfCompilation;
    stored_.genre = p.genre;
    stored_.plainLyrics = p.lyrics;
    stored_.timedLyrics = p.timedLyrics;
    stored_.playbackDuration = p.playbackDuration;
    stored_.format = p.format;
    stored_.fileSize = p.fileSize;
    stored_.bitrate = p.bitrate;
    stored_.sampleRate = p.sampleRate;
    stored_.normalizationGainDb = p.normalizationGainDb;
}

std::optional<QString> Song::title() const { return readLocked(stored_.title); }
void Song::setTitle(const std::optional<QString>& title) { writeLocked(stored_.title, title); }
QUrl Song::assetUrl() const { return readLocked(stored_.assetUrl); }
void Song::setAssetUrl(const QUrl& url) { writeLocked(stored_.assetUrl, url); }
std::optional<QString> Song::artistName() const { return readLocked(stored_.artistName); }
void Song::setArtistName(const std::optional<QString>& name) { writeLocked(stored_.artistName, name); }
std::optional<QString> Song::albumArtistName() const { return readLocked(stored_.albumArtistName); }
void Song::setAlbumArtistName(const std::optional<QString>& name) { writeLocked(stored_.albumArtistName, name); }
std::optional<QString> Song::albumTitle() const { return readLocked(stored_.albumTitle); }
void Song::setAlbumTitle(const std::optional<QString>& title) { writeLocked(stored_.albumTitle, title); }
// The weak pointer is copied under the lock and promoted after it is released. The result is null
// when no album was set or the album has since been destroyed, so callers test it and hold on to
// it while they use the album.
AlbumPtr Song::album() const { return readLocked(stored_.album).lock(); }
void Song::setAlbum(const AlbumPtr& album) { writeLocked(stored_.album, album); }
ArtistPtr Song::albumArtist() const { return readLocked(stored_.albumArtist).lock(); }
void Song::setAlbumArtist(const ArtistPtr& artist) { writeLocked(stored_.albumArtist, artist); }
std::optional<QString> Song::composer() const { return readLocked(stored_.composer); }
void Song::setComposer(const std::optional<QString>& composer) { writeLocked(stored_.composer, composer); }
std::optional<QString> Song::genre() const { return readLocked(stored_.genre); }
void Song::setGenre(const std::optional<QString>& genre) { writeLocked(stored_.genre, genre); }

std::optional<QString> Song::lyrics() const
{
    const auto timed = timedLyrics();
    // Timed lyrics that are present but empty count as none, so they do not hide the plain text.
    if (timed && !timed->isEmpty())
        return LyricsParser::lrcText(*timed);
    return plainLyrics();
}

void Song::setLyrics(const std::optional<QString>& lyrics)
{
    // The comparison is with the plain lyrics, not with lyrics(), which may be giving the LRC text
    // of the timed form. While non-empty timed lyrics exist, a write here succeeds but lyrics()
    // goes on returning the timed text. An equal value returns early, so an overriding
    // setPlainLyrics() is not called for nothing.
    if (plainLyrics() == lyrics)
        return;
    setPlainLyrics(lyrics);
}

std::optional<QString> Song::plainLyrics() const { return readLocked(stored_.plainLyrics); }
void Song::setPlainLyrics(const std::optional<QString>& lyrics) { writeLocked(stored_.plainLyrics, lyrics); }
std::optional<TimedLyrics> Song::timedLyrics() const { return readLocked(stored_.timedLyrics); }
void Song::setTimedLyrics(const std::optional<TimedLyrics>& lyrics) { writeLocked(stored_.timedLyrics, lyrics); }

std::optional<TimedLyrics> Song::effectiveTimedLyrics() const
{
    auto timed = timedLyrics();
    if (timed && !timed->isEmpty())
        return timed;
    const auto plain = plainLyrics();
    if (!plain)
        return std::nullopt;
    // The parse runs on every call and its result is not stored, so an edit of the plain lyrics
    // shows at the next call; callers that need the lines repeatedly should keep the returned
    // value.
    auto parsed = LyricsParser::parse(*plain);
    if (parsed && !parsed->isEmpty())
        return parsed;
    return std::nullopt;
}

// The two lyrics flags are stored values of their own: the lyrics setters above do not update
// them, so whoever changes the lyrics sets them separately.
bool Song::hasPlainLyrics() const { return readLocked(stored_.hasPlainLyrics); }
void Song::setHasPlainLyrics(bool has) { writeLocked(stored_.hasPlainLyrics, has); }
bool Song::hasTimedLyrics() const { return readLocked(stored_.hasTimedLyrics); }
void Song::setHasTimedLyrics(bool has) { writeLocked(stored_.hasTimedLyrics, has); }
qint64 Song::playCount() const { return readLocked(stored_.playCount); }
void Song::setPlayCount(qint64 count) { writeLocked(stored_.playCount, count); }
qint64 Song::skipCount() const { return readLocked(stored_.skipCount); }
void Song::setSkipCount(qint64 count) { writeLocked(stored_.skipCount, count); }
double Song::playbackDuration() const { return readLocked(stored_.playbackDuration); }
void Song::setPlaybackDuration(double seconds) { writeLocked(stored_.playbackDuration, seconds); }
QDateTime Song::dateAdded() const { return readLocked(stored_.dateAdded); }
void Song::setDateAdded(const QDateTime& date) { writeLocked(stored_.dateAdded, date); }
QDateTime Song::dateImported() const { return readLocked(stored_.dateImported); }
void Song::setDateImported(const QDateTime& date) { writeLocked(stored_.dateImported, date); }
std::optional<QDateTime> Song::dateLastPlayed() const { return readLocked(stored_.dateLastPlayed); }
void Song::setDateLastPlayed(const std::optional<QDateTime>& date) { writeLocked(stored_.dateLastPlayed, date); }
std::optional<QDateTime> Song::dateReleased() const { return readLocked(stored_.dateReleased); }
// Replaces only the date. The year is derived from it in the constructor alone, so a caller that
// wants them to agree also calls setYearReleased().
void Song::setDateReleased(const std::optional<QDateTime>& date) { writeLocked(stored_.dateReleased, date); }
std::optional<int> Song::yearReleased() const { return readLocked(stored_.yearReleased); }
void Song::setYearReleased(std::optional<int> year) { writeLocked(stored_.yearReleased, year); }
bool Song::isFavorite() const { return readLocked(stored_.isFavorite); }
void Song::setFavorite(bool favorite) { writeLocked(stored_.isFavorite, favorite); }
bool Song::isHidden() const { return readLocked(stored_.isHidden); }
void Song::setHidden(bool hidden) { writeLocked(stored_.isHidden, hidden); }
bool Song::skipWhenShuffling() const { return readLocked(stored_.skipWhenShuffling); }
void Song::setSkipWhenShuffling(bool skip) { writeLocked(stored_.skipWhenShuffling, skip); }
bool Song::isSystemLibraryItem() const { return false; }
bool Song::isPartOfCompilation() const { return readLocked(stored_.isPartOfCompilation); }
void Song::setPartOfCompilation(bool part) { writeLocked(stored_.isPartOfCompilation, part); }
int Song::albumTrackNumber() const { return readLocked(stored_.albumTrackNumber); }
void Song::setAlbumTrackNumber(int number) { writeLocked(stored_.albumTrackNumber, number); }
int Song::albumTrackCount() const { return readLocked(stored_.albumTrackCount); }
void Song::setAlbumTrackCount(int count) { writeLocked(stored_.albumTrackCount, count); }
int Song::discNumber() const { return readLocked(stored_.discNumber); }
void Song::setDiscNumber(int number) { writeLocked(stored_.discNumber, number); }
int Song::discCount() const { return readLocked(stored_.discCount); }
void Song::setDiscCount(int count) { writeLocked(stored_.discCount, count); }
std::optional<QString> Song::format() const { return readLocked(stored_.format); }
void Song::setFormat(const std::optional<QString>& format) { writeLocked(stored_.format, format); }
std::optional<qint64> Song::fileSize() const { return readLocked(stored_.fileSize); }
void Song::setFileSize(std::optional<qint64> bytes) { writeLocked(stored_.fileSize, bytes); }
std::optional<qint64> Song::bitrate() const { return readLocked(stored_.bitrate); }
void Song::setBitrate(std::optional<qint64> bitrate) { writeLocked(stored_.bitrate, bitrate); }
std::optional<float> Song::sampleRate() const { return readLocked(stored_.sampleRate); }
void Song::setSampleRate(std::optional<float> hertz) { writeLocked(stored_.sampleRate, hertz); }
std::optional<float> Song::normalizationGainDb() const { return readLocked(stored_.normalizationGainDb); }
void Song::setNormalizationGainDb(std::optional<float> gain) { writeLocked(stored_.normalizationGainDb, gain); }

QString Song::identifier() const
{
    return assetUrl().toString(QUrl::FullyEncoded);
}

bool Song::isEqual(const MediaEntity* other) const
{
    // The class test has to come first: it rejects null and makes the static_cast valid, since
    // both objects then have the same dynamic type.
    return isSameClass(other) && assetUrl() == static_cast<const Song*>(other)->assetUrl();
}

std::size_t Song::hash() const
{
    // Uses the same single field as isEqual(), so equal songs hash alike. Changing the URL of a
    // song that is a key in a hashed container makes it unfindable there; take it out first and
    // insert it again afterwards.
    return qHash(assetUrl());
}

QString Song::sortName() const
{
    return title().value_or(QStringLiteral("No title"));
}

QString Song::stringForCollation() const
{
    // The prefix is stripped from the title only; artist and album are appended as they are. With
    // no prefix to strip, title "Intro", an empty album artist, artist "Ann" and album "One" give
    // Intro, tab, Ann, tab, One.
    QString text = VeskKitCore::LocalizedPrefixes::strippingPrefix(sortName());
    const auto albumArtist = albumArtistName();
    const auto artist = artistName();
    if (albumArtist && !albumArtist->isEmpty())
        text += u'\t' + *albumArtist;
    else if (artist && !artist->isEmpty())
        text += u'\t' + *artist;
    // An empty part adds no tab, so for a song without either artist the album directly follows
    // the title.
    const auto album = albumTitle();
    if (album && !album->isEmpty())
        text += u'\t' + *album;
    return text;
}

} // namespace Tolva
