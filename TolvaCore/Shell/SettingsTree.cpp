/*
 * Builds the settings as two top-level groups, the appearance rows and then the sections, and
 * answers a few lookups about device symbols and settings keys. Fixed rows are made at once; rows
 * that depend on state are wrapped in conditional nodes whose lambdas run when the tree is
 * resolved and return null to leave the row out. Lambdas that need the environment capture its
 * shared_ptr by value, so it lives as long as they do. SettingsDescription relies on the order of
 * the two groups and on some titles and option orders chosen here.
 */
#include "TolvaCore/Shell/SettingsTree.h"

#include "TolvaCore/Shell/SettingsTreeNodes.h"

namespace Tolva {

namespace {

using namespace SettingsTreeNodes;
using Screen = PreferenceNode::Screen;

// Calling an empty std::function throws, so an unset getter has to be caught here. The fallback
// passed by a caller is the default promised beside the field in SettingsEnvironment, such as true
// for isDesktop and false for isCompactWidth.
bool ask(const std::function<bool()>& getter, bool fallback)
{
    return getter ? getter() : fallback;
}

// The row has two keys: its own, and optionKey, under which the position of the chosen colour is
// read.
PreferenceNodePtr highlightColor(const Environment& environment)
{
    auto made = node(Kind::colorOption, text("Settings.HighlightColor", "Settings"), QStringLiteral("Tint color"));
    made->optionKey = QStringLiteral("Tint color preference");
    // The order is part of the stored format: a saved 3 means Strawberry. Inserting or moving a
    // colour would change what existing choices stand for.
    made->colorOptions = {{text("Theme.LeafGreen", "Settings"), leafGreen()},
                          {text("Theme.YellowSubmarine", "Settings"), yellow()},
                          {text("Theme.FreshlySqueezed", "Settings"), orange()},
                          {text("Theme.Strawberry", "Settings"), strawberry()},
                          {text("Theme.TolvaPurple", "Settings"), purple()},
                          {text("Theme.IceIceBaby", "Settings"), systemBlue()}};
    // A default-constructed QColor is invalid, so an environment that sets no tint gets purple.
    // This is read once when the tree is built, not at each resolution.
    made->value = environment->interfaceTint.isValid() ? environment->interfaceTint.name() : purple().name();
    return made;
}

std::vector<PreferenceNodePtr> appearance(const Environment& environment)
{
    return {
        highlightColor(environment),
        conditional([environment]() -> PreferenceNodePtr {
            if (!ask(environment->hasSystemGlass, false))
                return nullptr;
            return toggle(text("Settings.EnableLiquidGlass", "Settings"), "enableLiquidGlass");
        }),
        toggle(text("Settings.FollowSystemTheme", "Settings"), "Follows system theme"),
        conditional([]() -> PreferenceNodePtr {
            // Read inside the lambda, so that turning the switch above on or off hides or shows
            // this row at the next resolution, without building a new tree.
            if (isOn("Follows system theme"))
                return nullptr;
            return toggle(text("Settings.DarkMode", "Settings"), "Dark mode");
        }),
        conditional([environment]() -> PreferenceNodePtr {
            // Asked once per resolution and used for the title, the key and the variant labels
            // together, so the three agree. With a dark theme the row edits preferredDarkTheme,
            // and after a change to a light one the same node yields a row for
            // preferredLightTheme.
            const bool dark = ask(environment->themeIsDark, false);
            auto made = node(Kind::themeStyle, dark ? text("Settings.PreferredDarkTheme", "Settings") : text("Settings.PreferredLightTheme", "Settings"),
                             dark ? QStringLiteral("preferredDarkTheme") : QStringLiteral("preferredLightTheme"));
            made->optionLabels = environment->themeVariantTitles ? environment->themeVariantTitles(dark) : QStringList{};
            return made;
        }),
        conditional([environment]() -> PreferenceNodePtr {
            if (!ask(environment->supportsAppIcons, false))
                return nullptr;
            return screen(text("AppIcon", "About"), Screen::iconChooser);
        }),
    };
}

// None of these rows depends on state, so they need no conditional. The related key
// utilityListInAMAL has no switch here and is listed in internalKeys instead.
std::vector<PreferenceNodePtr> utilityListSwitches()
{
    return {
        toggle(text("Playlist.History", "Playlist"), "utilityListRecentPlayed"),
        toggle(text("SmartPlaylist.RecentlyAdded", "Playlist"), "utilityListRecentAdded"),
        toggle(text("SmartPlaylist.MostSkipped", "Playlist"), "utilityListMostSkipped"),
        toggle(text("Import.Songs", "Import"), "utilityListInTolvaFolder"),
        toggle(text("Metadata.Missing", "Metadata"), "utilityListMissingMetadata"),
        toggle(text("Metadata.Missing.AlbumArtist", "Metadata"), "utilityListMissingAlbumArtist"),
        toggle(text("Metadata.Missing.AlbumTitle", "Metadata"), "utilityListMissingAlbum"),
        toggle(text("Duplicates", "Library"), "utilityListDuplicates"),
        toggle(text("Metadata.Compilation", "Metadata"), "utilityListCompilation"),
        toggle(text("Metadata.Lossless", "Metadata"), "utilityListLossless"),
        toggle(text("Metadata.Lossy", "Metadata"), "utilityListNotLossless"),
    };
}

// Makes the parts one by one and joins them at the end; the order in the last list, not the order
// of the variables, sets the order of the rows.
PreferenceNodePtr librarySection(const Environment& environment)
{
    // Looked up once and captured by value below, because the lambdas run after this function has
    // returned.
    const QString home = text("Settings.HomeTabName", "Settings");
    auto folder = group(text("Import.TolvaFolder", "Import"),
                        {toggle(text("Settings.OrganizeFolder", "Settings"), "Organize Tolva Folder"),
                         conditional([environment]() -> PreferenceNodePtr {
                             // SettingsDescription finds the row that opens the folder prompt by
                             // comparing its title with this same localized string, so a different
                             // title here would cut it off from that prompt.
                             auto made = node(Kind::naming, text("Location", "Metadata"));
                             made->value = environment->libraryFolderText ? environment->libraryFolderText() : QString();
                             made->action = orNothing(environment->chooseLibraryFolder);
                             return made;
                         }),
                         conditional([environment]() -> PreferenceNodePtr {
                             // Shown only off the desktop and with a folder chosen. An unset
                             // isDesktop counts as a desktop, which hides the row, and the second
                             // getter is then not asked at all.
                             if (ask(environment->isDesktop, true) || !ask(environment->hasChosenFolder, false))
                                 return nullptr;
                             return action(text("Import.Folder.ResetToDefault", "Import"), environment->resetLibraryFolder, true, true);
                         })},
                        text("Import.TolvaFolder.Description", "Import"));
    // The outer getter always returns a group, and that group holds another conditional, so
    // resolving has to go on into the nodes a getter makes. With helloEnabled off the group has
    // one switch; with it on, the startOnHello switch follows.
    auto hello = conditional([home] {
        return group(home,
                     {toggle(text("Enable %1", "Localizable").arg(home), "helloEnabled"),
                      conditional([home]() -> PreferenceNodePtr {
                          if (!isOn("helloEnabled"))
                              return nullptr;
                          return toggle(text("Settings.StartOn", "Settings").arg(home), "startOnHello");
                      })},
                     text("Settings.RestartRequired", "Settings"));
    });
    auto display = group(text("Display", "Settings"),
                         {conditional([environment]() -> PreferenceNodePtr {
                              // The width is that of the active window, so this row can come and
                              // go while the program runs, unlike the group after it.
                              if (!ask(environment->isCompactWidth, false))
                                  return nullptr;
                              return screen(text("Library Sections", "Settings"), Screen::sectionOrder);
                          }),
                          group(text("Playlist.Utility", "Playlist"), {group({}, utilityListSwitches())})});
    // In both pop-ups the stored number is a position in the labels: in the library 3 is the
    // release year, in the artist detail 1 is oldest first. New entries belong at the end, or
    // saved choices change their meaning.
    auto sorting = group(text("Settings.AlbumSorting", "Settings"),
                         {choice(text("In Library", "Library"), "Album sorting in library",
                                 {text("Sort.ByAlbumTitle", "Metadata"), text("Sort.ByArtistName", "Metadata"),
                                  text("Sort.ByRecentlyAdded", "Metadata"), text("Sort.ByReleaseYear", "Metadata"),
                                  text("Shuffle", "PlayerView")}),
                          choice(text("In Artist Detail", "Settings"), "Album sorting in artist",
                                 {text("Sort.NewestFirst", "Metadata"), text("Sort.OldestFirst", "Metadata"),
                                  text("Sort.Alphabetical", "Metadata")})});
    auto artStream = conditional([] {
        return group(QStringLiteral("Art Stream"), {toggle(text("Settings.AlwaysShowLabel", "Settings"), "coverFlowAlwaysShowLabel")});
    });
    // The opposite of a desktop-only group: it disappears when isDesktop is true or unset. The
    // environment's actions are read when the group is made, at resolution.
    auto tools = conditional([environment]() -> PreferenceNodePtr {
        if (ask(environment->isDesktop, true))
            return nullptr;
        return group(text("Troubleshooting", "Library"),
                     {action(text("Settings.NukeArtworkCache", "Settings"), environment->emptyArtworkCache),
                      action(text("Settings.ReimportLibrary", "Settings"), environment->reimportLibrary),
                      action(text("Settings.RestoreFromBackup", "Settings"), environment->restoreFromBackup),
                      action(text("Settings.OrganizeFolder", "Settings"), environment->organizeFolder),
                      action(text("Import.SystemPlaylists", "Import"), environment->importSystemPlaylists)});
    });
    // SettingsDescription::build passes over a group that lacks a symbol or a colour, so a section
    // needs both to be sent.
    return section(text("Library", "Settings"), "square.stack.fill", purple(), {folder, hello, display, sorting, artStream, tools});
}

PreferenceNodePtr playerSection(const Environment& environment)
{
    // Wraps a row maker so that it runs only if the window is compact at the moment of resolution.
    // The maker is moved into the inner lambda and the environment copied, since both are needed
    // after whenCompact itself has gone.
    const auto whenCompact = [environment](std::function<PreferenceNodePtr()> make) {
        return conditional([environment, make = std::move(make)]() -> PreferenceNodePtr {
            return ask(environment->isCompactWidth, false) ? make() : nullptr;
        });
    };
    auto playback = group(text("Playback", "Settings"),
                          {toggle(text("Settings.StickyRepeat", "Settings"), "Sticky repeat"),
                           conditional([]() -> PreferenceNodePtr {
                               // The reverse of the startOnHello rule: here the row is left out
                               // while the other switch is on. The stored value of the hidden
                               // setting is not touched.
                               if (isOn("Sticky repeat"))
                                   return nullptr;
                               return toggle(text("Play Albums on Repeat", "PlayerView"), "Play albums on repeat");
                           }),
                           toggle(text("Settings.AllowRepeatOne", "Settings"), "Allows Repeat One"),
                           toggle(text("Settings.RememberPlaybackPosition", "Settings"), "rememberLastPlaybackTime"),
                           toggle(text("Sound Check", "PlayerView"), "IsSoundCheckEnabled",
                                  text("Automatically adjusts volume to normalize loudness across songs.", "PlayerView"))});
    auto interface = group(text("Settings.PlayerInterface", "Settings"),
                           {whenCompact([] { return toggle(text("Settings.LikeButtonInPlayer", "Settings"), "compactPlayerLikeButton"); }),
                            toggle(text("Settings.TimeScrubberAbsolute", "Settings"), "playerScrubberIsAbsolute"),
                            whenCompact([] {
                                // Stored as a position: 0 is left, 1 centre and 2 right, so the
                                // labels have to keep this order.
                                return choice(text("Settings.PlaybackButtonsPosition", "Settings"), "compactPlayerGravity",
                                              {text("Left", "Settings"), text("Center", "Settings"), text("Right", "Settings")});
                            }),
                            choice(text("Settings.Backdrop", "Settings"), "backdropMode",
                                   {text("Animated", "Settings"), text("Static", "Settings"), text("Off", "Localizable")})});
    return section(text("Player", "PlayerView"), "play.circle.fill", strawberry(), {playback, interface});
}

} // namespace

// The pointer is taken by value so that a null one can be replaced below before any lambda copies
// it.
PreferenceTree SettingsTree::build(std::shared_ptr<const SettingsEnvironment> environment)
{
    // A default environment has its getters empty, so the tree can still be built and the
    // fallbacks decide which rows appear.
    if (!environment)
        environment = std::make_shared<SettingsEnvironment>();
    // This section is made afresh at each resolution, so it can follow the updater's state. The
    // other section functions are called once, below, and what varies inside Library and Player is
    // left to their own conditionals.
    auto update = conditional([environment] { return softwareUpdateSection(environment); });
    // The position of the two groups matters: SettingsDescription::build ignores the first and
    // reads its sections from the second. Swapping them would send the appearance rows in place of
    // the sections.
    return {group({}, appearance(environment)),
            group({}, {librarySection(environment), playerSection(environment), connectionsSection(environment),
                       syncSection(environment), servicesSection(environment), update})};
}

QString SettingsTree::symbolNameForDeviceType(const QString& deviceType)
{
    // The first text contained in the device type wins, so the bare "Mac" has to stay last: "Mac
    // mini" contains it too and would otherwise get "desktopcomputer" instead of "macmini". The
    // comparison respects case, so "iphone" matches nothing and gets the question mark.
    static const std::pair<const char*, const char*> tests[] = {
        {"iPhone", "iphone"},          {"iPad", "ipad"},         {"MacBook", "macbook"},
        {"iMac", "desktopcomputer"},   {"Mac mini", "macmini"},  {"Mac Pro", "macpro.gen3"},
        {"Mac Studio", "macstudio"},   {"Mac", "desktopcomputer"},
    };
    for (const auto& [contained, symbol] : tests)
        if (deviceType.contains(QLatin1String(contained)))
            return QString::fromLatin1(symbol);
    return QStringLiteral("questionmark.circle");
}

// A screen without a case here, such as iconChooser, gives an empty list, not an error, so a
// screen that starts to edit a key needs its own case to have it reported.
QStringList SettingsTree::keysEditedBy(PreferenceNode::Screen screen)
{
    switch (screen) {
    case Screen::sectionOrder:
        return {QStringLiteral("Library section order")};
    case Screen::watchSync:
        return {QStringLiteral("watchSyncSelection")};
    default:
        return {};
    }
}

// The list is built on the first call and shared afterwards, so the returned reference stays valid
// and callers need no copy. Entries are the exact stored keys, including spaces and capitals.
const QStringList& SettingsTree::internalKeys()
{
    static const QStringList keys{
        // Launch bookkeeping.
        QStringLiteral("launchCount"), QStringLiteral("firstLaunchDate"), QStringLiteral("currentLaunchDate"),
        QStringLiteral("previousLaunchDate"), QStringLiteral("didSetInitialDefaults"), QStringLiteral("didSetInitialUtilityLists"),
        QStringLiteral("didShowFirstLikeAlert"),
        // Kept by the program as the user browses and plays, not chosen in settings.
        QStringLiteral("Enable tab scroll transition"), QStringLiteral("macVolume"), QStringLiteral("likedShuffleDefault"),
        QStringLiteral("Album grouping in library"), QStringLiteral("Passed album grouping threshold"),
        QStringLiteral("Artwork size in library"), QStringLiteral("utilityPlaylistOrder"),
        // The entries inside "Library section order".
        QStringLiteral("Library section order: Shown"), QStringLiteral("Library section order: More"),
        QStringLiteral("Library section order: Hidden"),
        // The system music library's list: there is no such library on this desktop.
        QStringLiteral("utilityListInAMAL"),
    };
    return keys;
}

} // namespace Tolva
