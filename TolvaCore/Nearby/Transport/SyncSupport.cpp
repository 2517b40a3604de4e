/*
 * Tells whether a title is one of the built-in list names, as the localized strings give them. The
 * names are gathered once into a lower-case set and the title is lowered before the lookup, so
 * case does not matter.
 */
#include "TolvaCore/Nearby/Transport/SyncSupport.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <array>

namespace Tolva::Multipeer {

const QSet<QString>& builtInListNames()
{
    // Built at the first call and kept from then on, so the localized strings must be available by
    // that time.
    static const QSet<QString> names = [] {
        static const std::array<std::pair<const char*, const char*>, 15> localised{{
            {"Library", "Liked.Songs"},
            {"Playlist", "Playlist.History"},
            {"Playlist", "SmartPlaylist.RecentlyAdded"},
            {"Playlist", "SmartPlaylist.MostPlayedSongs"},
            {"Playlist", "SmartPlaylist.MostSkipped"},
            {"Import", "Import.Songs"},
            {"Library", "AppleMusic.InLibrary"},
            {"Metadata", "Metadata.Missing"},
            {"Metadata", "Metadata.Missing.AlbumArtist"},
            {"Metadata", "Metadata.Missing.AlbumTitle"},
            {"Library", "Duplicates"},
            {"Metadata", "Metadata.Compilation"},
            {"Metadata", "Metadata.Lossless"},
            {"Playlist", "SmartPlaylist.SkippedSongs"},
            {"Library", "Hidden.Songs"},
        }};
        // This name has no table entry here and goes in as it stands, already in the lower case
        // that lookups need.
        QSet<QString> set{QStringLiteral("lossy")};
        for (const auto& [table, key] : localised)
            set.insert(VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table)).toLower());
        return set;
    }();
    return names;
}

bool isBuiltInListName(const QString& title)
{
    return builtInListNames().contains(title.toLower());
}

} // namespace Tolva::Multipeer
