/*
 * Turns a stored JSON object, together with the class name it was archived under, into a live
 * object through two lookups: archived name to current class name in a table that can change, then
 * current class name to a decoder in a fixed one. The first table starts empty and is filled by
 * registerArchiveClassMappings or by direct calls to setClass, so decode answers none for a name
 * until one of them has run. One mutex guards that table and its list of names; the decoder table
 * is constant once built and is read without it.
 */
#include "TolvaCore/Playlists/ArchiveClassMappings.h"

#include "TolvaCore/Foundation/TolvaCore.h"
#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <QHash>

#include <functional>
#include <mutex>

namespace Tolva {

namespace ArchiveClassMappings {

namespace {
std::mutex tableMutex;
QHash<QString, QString> classByName;
// QHash iterates in no defined order, so the order of first registration is kept separately. Both
// containers change under one hold of the mutex, which keeps each key in this list exactly once.
QStringList namesInOrder;

const QString archivableArtist = QStringLiteral("ArchivableArtist");
const QString archivableAlbum = QStringLiteral("ArchivableAlbum");
const QString archivableSong = QStringLiteral("ArchivableSong");
const QString archivablePlaylist = QStringLiteral("ArchivablePlaylist");
const QString systemLibraryPlaylist = QStringLiteral("SystemLibraryPlaylist");
const QString userPlaylist = QStringLiteral("UserPlaylist");
const QString songRef = QStringLiteral("SongRef");

using Decoder = std::function<std::optional<ArchivedObject>(const QJsonObject&)>;

// Turns a null pointer into none, so an object that decode does answer never holds a null
// alternative.
template <typename Pointer>
std::optional<ArchivedObject> present(Pointer pointer)
{
    if (!pointer)
        return std::nullopt;
    return ArchivedObject(std::move(pointer));
}

const QHash<QString, Decoder>& decoders()
{
    // The variant has a single alternative for playlists, so the two subclasses are converted to
    // the base pointer first. No library is passed here, so decoded playlists answer as with an
    // empty one.
    static const QHash<QString, Decoder> table{
        {archivableArtist, [](const QJsonObject& form) { return present(ArchivableArtist::fromJson(form)); }},
        {archivableAlbum, [](const QJsonObject& form) { return present(ArchivableAlbum::fromJson(form)); }},
        {archivableSong, [](const QJsonObject& form) { return present(ArchivableSong::fromJson(form)); }},
        {archivablePlaylist, [](const QJsonObject& form) { return present(ArchivablePlaylist::fromJson(form)); }},
        {systemLibraryPlaylist,
         [](const QJsonObject& form) { return present(ArchivablePlaylistPtr(SystemLibraryPlaylist::fromJson(form))); }},
        {userPlaylist, [](const QJsonObject& form) { return present(ArchivablePlaylistPtr(UserPlaylist::fromJson(form))); }},
        {songRef, [](const QJsonObject& form) { return present(SongRef::fromJson(form)); }},
    };
    return table;
}
} // namespace

const std::vector<Mapping>& entityMappings()
{
    static const std::vector<Mapping> mappings{
        {archivableArtist, archivableArtist},
        {archivableAlbum, archivableAlbum},
        {archivableSong, archivableSong},
        {archivablePlaylist, archivablePlaylist},
        {systemLibraryPlaylist, systemLibraryPlaylist},
        {userPlaylist, userPlaylist},
        {QStringLiteral("Composer"), archivablePlaylist},
        {QStringLiteral("Genre"), archivablePlaylist},
        {songRef, songRef},
    };
    return mappings;
}

const QStringList& prefixes()
{
    static const QStringList list{QStringLiteral("Tolva__."), QStringLiteral("Tolva.")};
    return list;
}

// Both arguments are strings with the current class first, the reverse of the field order in
// Mapping, so swapping them would still compile.
void setClass(const QString& currentClass, const QString& archivedName)
{
    std::lock_guard lock(tableMutex);
    // Registering a name again replaces its class but keeps its original place in the list.
    if (!classByName.contains(archivedName))
        namesInOrder.append(archivedName);
    classByName.insert(archivedName, currentClass);
}

std::optional<QString> currentClass(const QString& archivedName)
{
    std::lock_guard lock(tableMutex);
    const auto found = classByName.constFind(archivedName);
    return found == classByName.constEnd() ? std::nullopt : std::optional(*found);
}

QStringList registeredNames()
{
    std::lock_guard lock(tableMutex);
    return namesInOrder;
}

std::optional<ArchivedObject> decode(const QString& archivedName, const QJsonObject& form)
{
    // The lock is released again before the decoder runs, so decoding never happens while the
    // table is held.
    const auto current = currentClass(archivedName);
    if (!current)
        return std::nullopt;
    const auto decoder = decoders().constFind(*current);
    // setClass accepts any class name, so a name can be registered and still have no decoder here;
    // currentClass answers for it, decode does not.
    if (decoder == decoders().constEnd())
        return std::nullopt;
    return (*decoder)(form);
}

void resetForTesting()
{
    std::lock_guard lock(tableMutex);
    classByName.clear();
    namesInOrder.clear();
}

} // namespace ArchiveClassMappings

void TolvaCore::registerArchiveClassMappings()
{
    reinstallMusicFolderProvider();
    for (const QString& prefix : ArchiveClassMappings::prefixes()) {
        // Two prefixes times nine mappings register 18 names; "Tolva__.Genre" and "Tolva.Genre"
        // both lead to ArchivablePlaylist.
        for (const auto& mapping : ArchiveClassMappings::entityMappings())
            ArchiveClassMappings::setClass(mapping.currentClass, prefix + mapping.archivedName);
    }
}

} // namespace Tolva
