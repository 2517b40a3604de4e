/*
 * Builds the summary of a library that two machines compare, and moves it to and from JSON.
 * fromSong turns a song into an entry with an equivalence hash and a content hash;
 * computeLibraryHash folds the identifiers and content hashes of a list into one hash. The
 * LibraryManifest constructor computes nothing from the songs, so the caller supplies that hash
 * and the counts. Both fromJson functions read through SyncJsonReader the keys that toJson writes,
 * so a key must change on both sides together.
 */
#include "TolvaKernel/Sync/LibraryManifest.h"

#include "TolvaKernel/Crypto/Sha256.h"
#include "TolvaKernel/Text/UnicodeFolding.h"
#include "TolvaKernel/Sync/StableHash.h"
#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/ReferenceDate.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Tolva {

namespace {

// A duration that no hash could be computed from counts as none at all.
double usableDuration(double seconds)
{
    // qint64 ends near 9.223e18, and casting a double beyond it is undefined, so a duration must
    // pass here before contentHashOf turns it into milliseconds.
    if (!std::isfinite(seconds) || std::fabs(seconds * 1000.0) >= 9.2e18)
        return 0;
    return seconds;
}

std::optional<QString> number(std::optional<int> value)
{
    return value ? std::optional(QString::number(*value)) : std::nullopt;
}

QString contentHashOf(const Song& song, double duration)
{
    // The order and form of these fields decide the hash, so a change here makes existing hashes
    // differ. The duration is cut, not rounded, to milliseconds: 2.5006 s goes in as 2500. File
    // size, format, bitrate and sample rate stay out, so a change in those alone leaves the hash
    // as it was.
    return StableHash::hash({song.title(), song.albumTitle(), song.albumArtistName(), song.artistName(),
                             QString::number(song.albumTrackNumber()), song.genre(), song.composer(),
                             QString::number(static_cast<qint64>(std::trunc(duration * 1000.0))),
                             number(song.yearReleased())});
}

// An absent value leaves its key out instead of writing null, matching the optional reads in
// fromJson.
void insertPresent(QJsonObject& object, const char* key, const auto& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

} // namespace

SongManifestEntry SongManifestEntry::fromSong(const Song& song)
{
    const double duration = usableDuration(song.playbackDuration());
    // An album artist that is present but empty still wins over the track artist; only a missing
    // one falls back.
    const std::optional<QString> artist = song.albumArtistName() ? song.albumArtistName() : song.artistName();
    const std::optional<float> sampleRate = song.sampleRate();
    return SongManifestEntry{
        .identifier = song.identifier(),
        .equivalenceHash = EquivalenceHashComputation::hash(song.title(), song.albumTitle(), artist, duration,
                                                            song.albumTrackNumber()),
        .contentHash = contentHashOf(song, duration),
        .title = song.title().value_or(QString()),
        .albumTitle = song.albumTitle(),
        .artistName = artist,
        .trackNumber = song.albumTrackNumber(),
        .duration = duration,
        .fileSize = song.fileSize(),
        .format = song.format(),
        .bitrate = song.bitrate(),
        .sampleRate = sampleRate && std::isfinite(*sampleRate) ? sampleRate : std::nullopt,
    };
}

QJsonObject SongManifestEntry::toJson() const
{
    // These keys are written even when empty or zero, because fromJson requires them. JSON has no
    // NaN or infinity, so such a duration, possible in an entry not made by fromSong, becomes 0.
    QJsonObject object{{QStringLiteral("identifier"), identifier},
                       {QStringLiteral("equivalenceHash"), equivalenceHash},
                       {QStringLiteral("contentHash"), contentHash},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("trackNumber"), trackNumber},
                       {QStringLiteral("duration"), std::isfinite(duration) ? duration : 0.0}};
    insertPresent(object, "albumTitle", albumTitle);
    insertPresent(object, "artistName", artistName);
    insertPresent(object, "fileSize", fileSize);
    insertPresent(object, "format", format);
    insertPresent(object, "bitrate", bitrate);
    if (sampleRate && std::isfinite(*sampleRate))
        object.insert(QStringLiteral("sampleRate"), static_cast<double>(*sampleRate));
    return object;
}

SongManifestEntry SongManifestEntry::fromJson(const QJsonObject& object)
{
    const SyncJsonReader read(object);
    // A rate past what a float holds would turn infinite, and be left out when written again: it is
    // left out at once, so that what was read writes and reads back the same.
    const auto rate = read.optionalNumber("sampleRate");
    const auto sampleRate = rate ? std::optional(static_cast<float>(*rate)) : std::nullopt;
    return SongManifestEntry{
        .identifier = read.string("identifier"),
        .equivalenceHash = read.string("equivalenceHash"),
        .contentHash = read.string("contentHash"),
        .title = read.string("title"),
        .albumTitle = read.optionalString("albumTitle"),
        .artistName = read.optionalString("artistName"),
        .trackNumber = read.integer("trackNumber"),
        .duration = read.number("duration"),
        .fileSize = read.optionalInteger("fileSize"),
        .format = read.optionalString("format"),
        .bitrate = read.optionalInteger("bitrate"),
        .sampleRate = sampleRate && std::isfinite(*sampleRate) ? sampleRate : std::nullopt,
    };
}

size_t qHash(const SongManifestEntry& entry, size_t seed) noexcept
{
    // The identifier and the two hashes tell entries apart; equal entries share all three.
    return qHashMulti(seed, entry.identifier, entry.equivalenceHash, entry.contentHash);
}

// Repeated values collapse, so the set can be smaller than the list.
QSet<QString> entryValues(const QList<SongManifestEntry>& entries, QString SongManifestEntry::*field)
{
    QSet<QString> values;
    values.reserve(entries.size());
    for (const auto& entry : entries)
        values.insert(entry.*field);
    return values;
}

// version keeps its default, currentVersion. Inside the initialisers a parameter hides the member
// of the same name, so each move takes from the parameter.
LibraryManifest::LibraryManifest(QString peerIdentifier, qint64 songCount, qint64 albumCount, qint64 artistCount,
                                 QString libraryHash, QList<SongManifestEntry> songs)
    : generatedAt(QDateTime::currentDateTimeUtc()),
      peerIdentifier(std::move(peerIdentifier)),
      songCount(songCount),
      albumCount(albumCount),
      artistCount(artistCount),
      libraryHash(std::move(libraryHash)),
      songs(std::move(songs))
{
}

QString LibraryManifest::computeLibraryHash(const QList<SongManifestEntry>& entries)
{
    // UTF-8 bytes order as the code points they encode do.
    std::vector<QByteArray> keys;
    // Whether a key is the identifier's own UTF-8, which the digest then takes as it is.
    std::vector<bool> plain;
    keys.reserve(static_cast<std::size_t>(entries.size()));
    plain.reserve(static_cast<std::size_t>(entries.size()));
    for (const auto& entry : entries) {
        // Identifiers are mostly URL texts, plain ASCII, which is its own canonical form.
        plain.push_back(UnicodeFolding::isAscii(entry.identifier));
        keys.push_back(plain.back() ? entry.identifier.toLatin1()
                                    : entry.identifier.normalized(QString::NormalizationForm_C).toUtf8());
    }
    // Entries go into the digest in the order of their keys, not of the list. Sorting indexes
    // keeps entries, keys and plain aligned and moves no entry.
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    static constexpr char separator = '\0';
    Sha256 digest;
    for (const std::size_t index : order) {
        const auto& entry = entries[static_cast<qsizetype>(index)];
        // A non-ASCII identifier is sorted by its composed form but digested as it stands.
        if (plain[index])
            digest.add(QByteArrayView(keys[index]));
        else
            digest.add(QStringView(entry.identifier));
        // The zero byte keeps the parts apart: without it, "ab" with hash "c" and "a" with hash
        // "bc" would feed the same bytes.
        digest.add(QByteArrayView(&separator, 1));
        digest.add(QStringView(entry.contentHash));
        digest.add(QByteArrayView(&separator, 1));
    }
    return digest.hex(8);
}

QJsonObject LibraryManifest::toJson() const
{
    QJsonArray entries;
    for (const auto& entry : songs)
        entries.append(entry.toJson());
    // The version goes out as held, so a manifest read with another version writes that one back,
    // not currentVersion.
    return {{QStringLiteral("version"), version},
            {QStringLiteral("generatedAt"), VeskKitCore::referenceSeconds(generatedAt)},
            {QStringLiteral("peerIdentifier"), peerIdentifier},
            {QStringLiteral("songCount"), songCount},
            {QStringLiteral("albumCount"), albumCount},
            {QStringLiteral("artistCount"), artistCount},
            {QStringLiteral("libraryHash"), libraryHash},
            {QStringLiteral("songs"), entries}};
}

LibraryManifest LibraryManifest::fromJson(const QJsonObject& object)
{
    const SyncJsonReader read(object);
    LibraryManifest manifest;
    manifest.version = read.integer("version");
    manifest.generatedAt = read.date("generatedAt");
    manifest.peerIdentifier = read.string("peerIdentifier");
    // The counts and the library hash are taken as sent, not worked out again from the songs.
    manifest.songCount = read.integer("songCount");
    manifest.albumCount = read.integer("albumCount");
    manifest.artistCount = read.integer("artistCount");
    manifest.libraryHash = read.string("libraryHash");
    // One entry that cannot be read throws and ends the reading of the whole manifest.
    for (const QJsonObject& entry : read.objects("songs"))
        manifest.songs.append(SongManifestEntry::fromJson(entry));
    return manifest;
}

} // namespace Tolva
