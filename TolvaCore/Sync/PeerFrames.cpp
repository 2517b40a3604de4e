/*
 * Packs manifests, libraries and restore data into frames marked by a four-letter magic, and reads
 * them back. Reading checks the magic first, then unpacks the payload and decodes it, with
 * decoding errors turned into PeerFrameError. Of the writers, only the one for user state may edit
 * the library text, taking out what the user refused before it is packed.
 */
#include "TolvaCore/Sync/PeerFrames.h"

#include "TolvaCore/Nearby/Transport/SyncFrames.h"

#include "TolvaKernel/Sync/SyncJson.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace Tolva::Sync::PeerFrames {

namespace {

// These are the keys as they stand in a song's JSON, removed by name. A new user-state field must
// be added to one of the two lists, or it is sent even when its category was refused.
constexpr std::array favoriteFields{"isFavorite", "skipWhenShuffling"};
constexpr std::array playHistoryFields{"playCount", "skipCount", "dateLastPlayed", "dateAdded"};

const char* magicOf(PeerFrameKind kind)
{
    switch (kind) {
    case PeerFrameKind::manifest:
        return manifestMagic;
    case PeerFrameKind::library:
        return libraryMagic;
    case PeerFrameKind::restoreSnapshot:
        return restoreSnapshotMagic;
    case PeerFrameKind::userState:
        return userStateMagic;
    case PeerFrameKind::olderCompressedArchive:
        return olderArchiveMagic;
    case PeerFrameKind::none:
        break;
    }
    return "";
}

// Refuses what is not a frame of the expected kind, naming why.
void expectKind(QByteArrayView frame, PeerFrameKind expected)
{
    const PeerFrameKind kind = kindOf(frame);
    if (kind == expected)
        return;
    // Bytes without a known magic are handled like the "TOLZ" form. When a library is expected,
    // both end as olderArchiveForm, while a "TOLM" frame ends as notAFrame; when a manifest is
    // expected, all three wrong inputs, "TOLZ", "TOLV" with a payload and unknown bytes, end as
    // notAFrame.
    if (kind == PeerFrameKind::olderCompressedArchive || kind == PeerFrameKind::none) {
        qCInfo(Log::sync) << "Refused a library in the older archive form," << frame.size() << "bytes";
        if (expected == PeerFrameKind::library)
            throw PeerFrameError(PeerFrameErrorCode::olderArchiveForm,
                                 QStringLiteral("The older archive form of a library is not read"));
    }
    throw PeerFrameError(PeerFrameErrorCode::notAFrame,
                         QStringLiteral("Not a frame of the kind %1").arg(QLatin1String(magicOf(expected))));
}

QJsonArray withoutFields(QJsonArray songs, const std::vector<const char*>& fields)
{
    for (auto song = songs.begin(); song != songs.end(); ++song) {
        // toObject gives a copy, so the trimmed entry has to be written back into the array. An
        // entry that is not an object comes out as an empty one.
        QJsonObject entry = song->toObject();
        for (const char* field : fields)
            entry.remove(QLatin1String(field));
        *song = entry;
    }
    return songs;
}

} // namespace

bool hasFrameMagic(QByteArrayView data, const char* magic)
{
    // The size is tested first because first(4) requires at least four bytes.
    return data.size() >= 4 && data.first(4) == QByteArrayView(magic, 4);
}

PeerFrameKind kindOf(QByteArrayView message)
{
    if (hasFrameMagic(message, manifestMagic))
        return PeerFrameKind::manifest;
    if (hasFrameMagic(message, restoreSnapshotMagic))
        return PeerFrameKind::restoreSnapshot;
    if (hasFrameMagic(message, userStateMagic))
        return PeerFrameKind::userState;
    // The bare four bytes "TOLV" fall through to `none`, whereas a bare "TOLM" is already a
    // manifest and is refused only when its payload is read.
    if (message.size() > 4 && hasFrameMagic(message, libraryMagic))
        return PeerFrameKind::library;
    if (message.size() > 4 && hasFrameMagic(message, olderArchiveMagic))
        return PeerFrameKind::olderCompressedArchive;
    return PeerFrameKind::none;
}

QByteArray manifestFrame(const LibraryManifest& manifest)
{
    return Multipeer::packFrame(manifestMagic, QJsonDocument(manifest.toJson()).toJson(QJsonDocument::Compact));
}

QByteArray libraryFrame(QByteArrayView libraryJson)
{
    return Multipeer::packFrame(libraryMagic, libraryJson);
}

QByteArray restoreSnapshotFrame(QByteArrayView libraryJson)
{
    return Multipeer::packFrame(restoreSnapshotMagic, libraryJson);
}

QByteArray userStateFrame(QByteArrayView libraryJsonWithUserState, UserStateCategories allowed)
{
    std::vector<const char*> refused;
    if (!allowed.favorites)
        refused.insert(refused.end(), favoriteFields.begin(), favoriteFields.end());
    if (!allowed.playHistory)
        refused.insert(refused.end(), playHistoryFields.begin(), playHistoryFields.end());
    // With both categories allowed the text goes out unparsed; the JSON check below runs only when
    // something has to be removed.
    if (refused.empty())
        return Multipeer::packFrame(userStateMagic, libraryJsonWithUserState);
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(libraryJsonWithUserState.toByteArray(), &parseError);
    // A failed parse leaves a null document, so this one test covers both broken text and
    // well-formed JSON of another shape, such as an array.
    if (!document.isObject())
        throw PeerFrameError(PeerFrameErrorCode::undecodable,
                             QStringLiteral("The library text is not a JSON object: %1").arg(parseError.errorString()));
    QJsonObject library = document.object();
    // sortedSongs is an array of sections, each an array of songs. With only favourites refused, a
    // song {"isFavorite": true, "playCount": 7} leaves as {"playCount": 7}.
    QJsonArray sections = library.value(QLatin1String("sortedSongs")).toArray();
    for (auto section = sections.begin(); section != sections.end(); ++section)
        *section = withoutFields(section->toArray(), refused);
    library.insert(QLatin1String("sortedSongs"), sections);
    // Playlists hold song entries of their own, so they need the same trimming; otherwise a
    // refused field would still go out through them.
    QJsonArray playlists = library.value(QLatin1String("playlists")).toArray();
    for (auto playlist = playlists.begin(); playlist != playlists.end(); ++playlist) {
        QJsonObject entry = playlist->toObject();
        entry.insert(QLatin1String("songs"), withoutFields(entry.value(QLatin1String("songs")).toArray(), refused));
        *playlist = entry;
    }
    // Written back only if the key was there, so a library without playlists does not gain an
    // empty list.
    if (library.contains(QLatin1String("playlists")))
        library.insert(QLatin1String("playlists"), playlists);
    return Multipeer::packFrame(userStateMagic, QJsonDocument(library).toJson(QJsonDocument::Compact));
}

LibraryManifest readManifest(QByteArrayView frame)
{
    expectKind(frame, PeerFrameKind::manifest);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(Multipeer::unpackFrame(frame), &parseError);
    if (!document.isObject())
        throw PeerFrameError(PeerFrameErrorCode::undecodable,
                             QStringLiteral("The manifest is not a JSON object: %1").arg(parseError.errorString()));
    try {
        return LibraryManifest::fromJson(document.object());
    } catch (const SyncDecodingError& error) {
        throw PeerFrameError(PeerFrameErrorCode::undecodable, error.message());
    }
}

LibraryWirePayload readLibraryPayload(QByteArrayView frame, PeerFrameKind expected)
{
    // The three library-like kinds share one payload form, so the magic is what keeps, say, a
    // user-state frame from being read as a plain snapshot.
    expectKind(frame, expected);
    try {
        return LibraryWirePayload::decode(Multipeer::unpackFrame(frame));
    } catch (const SyncDecodingError& error) {
        throw PeerFrameError(PeerFrameErrorCode::undecodable, error.message());
    }
}

} // namespace Tolva::Sync::PeerFrames
