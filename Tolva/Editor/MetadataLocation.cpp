/*
 * Turns a selection into the text of its location and into the folder and files a reveal needs.
 * Songs of the system library, alone or mixed with others, get a fixed text and no reveal. For the
 * rest, the text compares library-relative paths while the reveal folder compares absolute ones,
 * so the two are worked out separately.
 */
#include "Tolva/Editor/MetadataLocation.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileInfo>

#include <algorithm>

namespace Tolva {

namespace {

const QString separator = QStringLiteral(" \u203A ");


// The library's own name for a song's file, else its path (a song outside the library has no name).
QString relativePath(const Song& song)
{
    if (const auto* archived = dynamic_cast<const ArchivableSong*>(&song))
        if (const auto name = archived->filename(); name && !name->isEmpty())
            return *name;
    const QString path = song.assetUrl().isLocalFile() ? song.assetUrl().toLocalFile() : song.identifier();
    // Without its leading slash "/Music/a.mp3" splits into "Music" and "a.mp3", with no empty
    // component in front.
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

QStringList components(const Song& song)
{
    return relativePath(song).split(QLatin1Char('/'));
}

// The deepest folder holding every file.
std::optional<QString> commonFolder(const QStringList& files)
{
    if (files.isEmpty())
        return std::nullopt;
    // Folders are compared by whole components: "/m/A/1.mp3" and "/m/B/2.mp3" give "", "m", "A"
    // and "", "m", "B", which share "/m".
    QStringList shared = QFileInfo(files.front()).absolutePath().split(QLatin1Char('/'));
    for (const QString& file : files) {
        const QStringList own = QFileInfo(file).absolutePath().split(QLatin1Char('/'));
        qsizetype same = 0;
        while (same < shared.size() && same < own.size() && own[same] == shared[same])
            ++same;
        shared = shared.mid(0, same);
    }
    const QString folder = shared.join(QLatin1Char('/'));
    // When only the root is shared, the list holds one empty component and joins to an empty
    // string, so the slash is put back.
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

} // namespace

MetadataLocation MetadataLocation::of(const SongList& songs)
{
    MetadataLocation location;
    const auto systemSongs = std::count_if(songs.begin(), songs.end(), [](const SongPtr& s) { return !s || s->isSystemLibraryItem(); });
    // Null songs count as system songs, and an empty list matches too with 0 == 0. The code below
    // can therefore use front() and dereference each song.
    if (std::size_t(systemSongs) == songs.size()) {
        location.text = VeskKitCore::localizedString("Metadata.SystemLibrary", "Metadata");
        return location;
    }
    if (systemSongs > 0) {
        location.text = VeskKitCore::localizedString("Metadata.MultipleValues", "Metadata");
        return location;
    }
    const QString folderName = VeskKitCore::localizedString("Import.TolvaFolder", "Import");
    location.isRevealable = true;
    for (const SongPtr& song : songs)
        if (song->assetUrl().isLocalFile())
            location.files.append(song->assetUrl().toLocalFile());
    location.folder = commonFolder(location.files);
    if (songs.size() == 1) {
        location.text = folderName + separator + components(*songs.front()).join(separator);
        return location;
    }
    QStringList shared = components(*songs.front());
    shared.removeLast(); // the file name itself is never shared by two files
    for (const SongPtr& song : songs) {
        const QStringList own = components(*song);
        qsizetype same = 0;
        // The bound leaves out the song's own file name. From "A/B/1.mp3" and "A/2.mp3" the shared
        // list starts as A, B; the second song offers only A, so A remains.
        while (same < shared.size() && same < own.size() - 1 && own[same] == shared[same])
            ++same;
        shared = shared.mid(0, same);
    }
    location.text = folderName + separator + shared.join(separator) + separator + VeskKitCore::localizedString("Metadata.MultipleValues", "Metadata");
    return location;
}

} // namespace Tolva
