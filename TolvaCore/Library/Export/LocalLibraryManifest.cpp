/*
 * Builds the summary of a library that devices compare: one entry per song, a hash over those
 * entries, and the song, album and artist counts. The overload that takes a library reads its
 * sorted sections, picks the songs with or without the hidden ones, and hands them with the counts
 * to the other overload, which makes the entries and the hash. A failed read must end in an
 * exception, because an empty manifest would look just like an empty library.
 */
#include "TolvaCore/Library/Export/LocalLibraryManifest.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Context/LibraryError.h"
#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Presentation/LibrarySections.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QUuid>

namespace Tolva::LocalLibraryManifest {

namespace {

template <class Entity>
qint64 countOf(const LibrarySections::Sections<Entity>& sections)
{
    qint64 count = 0;
    for (const auto& section : sections)
        count += static_cast<qint64>(section.size());
    return count;
}

} // namespace

LibraryManifest make(const SongList& songs, qint64 albumCount, qint64 artistCount, bool includeHidden,
                     const QString& peerIdentifier)
{
    QList<SongManifestEntry> entries;
    entries.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongPtr& song : songs) {
        // Null songs are skipped as well, so the song count comes from the entries and can be
        // lower than songs.size().
        if (song && (includeHidden || !song->isHidden()))
            entries.push_back(SongManifestEntry::fromSong(*song));
    }
    // Hash and count go into locals first: the entries are moved into the constructor call, whose
    // arguments have no fixed order of evaluation.
    QString hash = LibraryManifest::computeLibraryHash(entries);
    const auto count = static_cast<qint64>(entries.size());
    return LibraryManifest(peerIdentifier, count, albumCount, artistCount, std::move(hash), std::move(entries));
}

LibraryManifest make(Library& library, bool includeHidden)
{
    TOLVA_ASSERT_OFF_MAIN_THREAD();
    LibrarySections& sections = library.sections();
    // The visible songs' sections throw for a library that cannot be read.
    const LibrarySections::Sections<Song> songSections = sections.sortedSongSections();
    const qint64 albums = countOf(sections.sortedAlbumSections());
    const qint64 artists = countOf(sections.sortedArtistSections());
    const qint64 visible = countOf(songSections);
    SongList songs;
    if (includeHidden) {
        // The full list must hold at least the visible songs: with 120 visible, a list of 125
        // passes, while a list of 0 can only be a failed read.
        songs = sections.collate(library.entities().allSongs(true)).first;
        // The entity lists answer a failed read with nothing.
        if (static_cast<qint64>(songs.size()) < visible)
            throw LibraryError(LibraryErrorCode::readFailed, QStringLiteral("The songs of the manifest could not be read."));
    } else {
        songs.reserve(static_cast<std::size_t>(visible));
        for (const SongList& section : songSections)
            songs.insert(songs.end(), section.begin(), section.end());
    }
    return make(songs, albums, artists, includeHidden, sharingIdentifier());
}

QString sharingIdentifier()
{
    // An empty stored value counts as none. Until one is stored, two calls give two different
    // identifiers.
    const auto stored = VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier());
    if (stored && !stored->isEmpty())
        return *stored;
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace Tolva::LocalLibraryManifest
