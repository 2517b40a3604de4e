#pragma once

#include "TolvaKernel/Sync/SyncJson.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace Tolva {

class Song;

// One song of a manifest: who it is on the machine that sent it, which recording it is anywhere, and
// whether its descriptive tags changed. An immutable value; any thread.
struct SongManifestEntry {
    QString identifier;
    QString equivalenceHash;
    QString contentHash;
    QString title;
    std::optional<QString> albumTitle;
    // The album artist, else the track artist.
    std::optional<QString> artistName;
    qint64 trackNumber = 0;
    double duration = 0;
    std::optional<qint64> fileSize;
    std::optional<QString> format;
    std::optional<qint64> bitrate;
    std::optional<float> sampleRate;

    // Reads the song's properties on the calling thread. A duration that is not a finite number (or no
    // millisecond count fits) counts as 0 here and in both hashes; a sample rate that is not finite is
    // left out: one bad value must not make the whole manifest unwritable.
    static SongManifestEntry fromSong(const Song& song);

    QJsonObject toJson() const;
    // Unknown keys are ignored; throws SyncDecodingError when a required key is missing or of the wrong type.
    static SongManifestEntry fromJson(const QJsonObject& object);

    bool operator==(const SongManifestEntry& other) const = default;
};

size_t qHash(const SongManifestEntry& entry, size_t seed = 0) noexcept;

// One text field of every entry, e.g. &SongManifestEntry::identifier.
QSet<QString> entryValues(const QList<SongManifestEntry>& entries, QString SongManifestEntry::*field);

// A compact summary of a whole library, exchanged before songs are.
struct LibraryManifest {
    static constexpr qint64 currentVersion = 2;

    // An empty manifest made at no particular time.
    LibraryManifest() = default;
    // Version 2, made now.
    LibraryManifest(QString peerIdentifier, qint64 songCount, qint64 albumCount, qint64 artistCount,
                    QString libraryHash, QList<SongManifestEntry> songs);

    // Depends only on the (identifier, content hash) pairs, whatever their order.
    static QString computeLibraryHash(const QList<SongManifestEntry>& entries);

    QJsonObject toJson() const;
    // Every key required, the version not checked; throws SyncDecodingError.
    static LibraryManifest fromJson(const QJsonObject& object);

    qint64 version = currentVersion;
    QDateTime generatedAt;
    QString peerIdentifier;
    qint64 songCount = 0;
    qint64 albumCount = 0;
    qint64 artistCount = 0;
    QString libraryHash;
    QList<SongManifestEntry> songs;
};

} // namespace Tolva
