#pragma once

// The catalogue of settings keys as one list, expanded by DefaultsKeys.cpp into the key constants and
// by DefaultsKeyCatalogue.cpp into the catalogue rows. Columns: constant name, stored key string,
// value kind, mirrored through the cloud store, first-launch value (an invalid QVariant for none, or
// for a value that is not a constant, such as the default theme tint).
// Internal to this module.
#define TOLVA_DEFAULTS_KEY_LIST(X)                                                                                 \
    X(launchCount, "launchCount", integer, false, QVariant())                                                      \
    X(firstLaunchDate, "firstLaunchDate", date, false, QVariant())                                                 \
    X(currentLaunchDate, "currentLaunchDate", date, false, QVariant())                                             \
    X(previousLaunchDate, "previousLaunchDate", date, false, QVariant())                                           \
    X(didSetInitialDefaults, "didSetInitialDefaults", boolean, false, QVariant(true))                              \
    X(didSetInitialUtilityLists, "didSetInitialUtilityLists", boolean, false, QVariant(true))                      \
    X(didShowFirstLikeAlert, "didShowFirstLikeAlert", boolean, false, QVariant())                                  \
    X(tintColor, "Tint color", color, true, QVariant())                                                            \
    X(tintColorPreference, "Tint color preference", integer, true, QVariant(4))                                    \
    X(followsSystemTheme, "Follows system theme", boolean, true, QVariant(true))                                   \
    X(darkMode, "Dark mode", boolean, true, QVariant())                                                            \
    X(preferredLightTheme, "preferredLightTheme", integer, true, QVariant(0))                                      \
    X(preferredDarkTheme, "preferredDarkTheme", integer, true, QVariant(1))                                        \
    X(enableTabScrollTransition, "Enable tab scroll transition", boolean, false, QVariant(true))                   \
    X(playAlbumsOnRepeat, "Play albums on repeat", boolean, true, QVariant(false))                                 \
    X(allowsRepeatOne, "Allows Repeat One", boolean, true, QVariant())                                             \
    X(stickyRepeat, "Sticky repeat", boolean, true, QVariant())                                                    \
    X(isSoundCheckEnabled, "IsSoundCheckEnabled", boolean, true, QVariant())                                       \
    X(macVolume, "macVolume", optionalDouble, false, QVariant())                                                   \
    X(likedShuffleDefault, "likedShuffleDefault", boolean, false, QVariant())                                      \
    X(compactPlayerGravity, "compactPlayerGravity", integer, true, QVariant())                                     \
    X(compactPlayerLikeButton, "compactPlayerLikeButton", boolean, true, QVariant())                               \
    X(playerScrubberIsAbsolute, "playerScrubberIsAbsolute", boolean, true, QVariant(true))                         \
    X(backdropMode, "backdropMode", integer, true, QVariant())                                                     \
    X(albumSortingInLibrary, "Album sorting in library", integer, true, QVariant())                                \
    X(albumSortingInArtist, "Album sorting in artist", integer, true, QVariant())                                  \
    X(albumGroupingInLibrary, "Album grouping in library", integer, false, QVariant(1))                            \
    X(passedAlbumGroupingThreshold, "Passed album grouping threshold", boolean, false, QVariant())                 \
    X(artworkSizeInLibrary, "Artwork size in library", integer, false, QVariant())                                 \
    X(librarySectionOrder, "Library section order", dictionary, true, QVariant())                                  \
    X(librarySectionOrderShown, "Library section order: Shown", dictionaryEntry, false, QVariant())                \
    X(librarySectionOrderMore, "Library section order: More", dictionaryEntry, false, QVariant())                  \
    X(librarySectionOrderHidden, "Library section order: Hidden", dictionaryEntry, false, QVariant())              \
    X(utilityListRecentPlayed, "utilityListRecentPlayed", boolean, true, QVariant(true))                           \
    X(utilityListRecentAdded, "utilityListRecentAdded", boolean, true, QVariant(true))                             \
    X(utilityListInTolvaFolder, "utilityListInTolvaFolder", boolean, true, QVariant())                             \
    X(utilityListInAMAL, "utilityListInAMAL", boolean, true, QVariant())                                           \
    X(utilityListMissingMetadata, "utilityListMissingMetadata", boolean, true, QVariant())                         \
    X(utilityListMissingAlbumArtist, "utilityListMissingAlbumArtist", boolean, true, QVariant())                   \
    X(utilityListMissingAlbum, "utilityListMissingAlbum", boolean, true, QVariant())                               \
    X(utilityListMostSkipped, "utilityListMostSkipped", boolean, true, QVariant())                                 \
    X(utilityListDuplicates, "utilityListDuplicates", boolean, true, QVariant())                                   \
    X(utilityListCompilation, "utilityListCompilation", boolean, true, QVariant())                                 \
    X(utilityListLossless, "utilityListLossless", boolean, true, QVariant())                                       \
    X(utilityListNotLossless, "utilityListNotLossless", boolean, true, QVariant())                                 \
    X(utilityPlaylistOrder, "utilityPlaylistOrder", stringArray, false, QVariant())                                \
    X(organizeTolvaFolder, "Organize Tolva Folder", boolean, false, QVariant())                                    \
    X(enableMultipeer, "Enable Multipeer", boolean, true, QVariant())
