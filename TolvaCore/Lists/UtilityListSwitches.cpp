/*
 * Holds the fixed table of switches, each joining the getter of a Boolean setting to the title
 * shown for it. ReadyMadeLists reads the same settings when it builds the lists, so flipping a
 * switch takes effect at the next build.
 */
#include "TolvaCore/Lists/UtilityListSwitches.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva::UtilityListSwitches {

// Looked up at each call, so the static table never holds localized text.
QString Switch::title() const
{
    return VeskKitCore::localizedString(QString::fromLatin1(titleKey), QString::fromLatin1(table));
}

const std::vector<Switch>& all()
{
    // Built at the first call and kept, so the returned reference stays valid.
    static const std::vector<Switch> switches = {
        {&DefaultsKey::utilityListRecentPlayed, "Playlist.History", "Playlist"},
        {&DefaultsKey::utilityListRecentAdded, "SmartPlaylist.RecentlyAdded", "Playlist"},
        {&DefaultsKey::utilityListMostSkipped, "SmartPlaylist.MostSkipped", "Playlist"},
        {&DefaultsKey::utilityListInTolvaFolder, "Import.Songs", "Import"},
        {&DefaultsKey::utilityListMissingMetadata, "Metadata.Missing", "Metadata"},
        {&DefaultsKey::utilityListMissingAlbumArtist, "Metadata.Missing.AlbumArtist", "Metadata"},
        {&DefaultsKey::utilityListMissingAlbum, "Metadata.Missing.AlbumTitle", "Metadata"},
        {&DefaultsKey::utilityListDuplicates, "Duplicates", "Library"},
        {&DefaultsKey::utilityListCompilation, "Metadata.Compilation", "Metadata"},
        {&DefaultsKey::utilityListLossless, "Metadata.Lossless", "Metadata"},
        {&DefaultsKey::utilityListNotLossless, "Metadata.Lossy", "Metadata"},
    };
    return switches;
}

} // namespace Tolva::UtilityListSwitches
