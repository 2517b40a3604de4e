#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

// The application's settings keys. Each is created on first use and shared; its raw value is the
// stored key string byte for byte. The value kind, first-launch value and cloud mirroring of each
// key are in DefaultsKeyCatalogue.
namespace Tolva::DefaultsKey {

using Key = VeskKitCore::Defaults::Key;

// Launch bookkeeping.
const Key& launchCount();               // "launchCount", integer
const Key& firstLaunchDate();           // "firstLaunchDate", date
const Key& currentLaunchDate();         // "currentLaunchDate", date
const Key& previousLaunchDate();        // "previousLaunchDate", date
const Key& didSetInitialDefaults();     // "didSetInitialDefaults", Boolean
const Key& didSetInitialUtilityLists(); // "didSetInitialUtilityLists", Boolean
const Key& didShowFirstLikeAlert();     // "didShowFirstLikeAlert", Boolean

// Appearance.
const Key& tintColor();                 // "Tint color", colour
const Key& tintColorPreference();       // "Tint color preference", integer
const Key& followsSystemTheme();        // "Follows system theme", Boolean
const Key& darkMode();                  // "Dark mode", Boolean
const Key& preferredLightTheme();       // "preferredLightTheme", integer
const Key& preferredDarkTheme();        // "preferredDarkTheme", integer
const Key& enableTabScrollTransition(); // "Enable tab scroll transition", Boolean

// Playback.
const Key& playAlbumsOnRepeat();  // "Play albums on repeat", Boolean
const Key& allowsRepeatOne();     // "Allows Repeat One", Boolean
const Key& stickyRepeat();        // "Sticky repeat", Boolean
const Key& isSoundCheckEnabled(); // "IsSoundCheckEnabled", Boolean
const Key& macVolume();           // "macVolume", double; absent means volume 1
const Key& likedShuffleDefault(); // "likedShuffleDefault", Boolean

// Now playing.
const Key& compactPlayerGravity();     // "compactPlayerGravity", integer
const Key& compactPlayerLikeButton();  // "compactPlayerLikeButton", Boolean
const Key& playerScrubberIsAbsolute(); // "playerScrubberIsAbsolute", Boolean
const Key& backdropMode();             // "backdropMode", integer

// Library browsing.
const Key& albumSortingInLibrary();        // "Album sorting in library", integer
const Key& albumSortingInArtist();         // "Album sorting in artist", integer
const Key& albumGroupingInLibrary();       // "Album grouping in library", integer
const Key& passedAlbumGroupingThreshold(); // "Passed album grouping threshold", Boolean
const Key& artworkSizeInLibrary();         // "Artwork size in library", integer
const Key& librarySectionOrder();          // "Library section order", dictionary of the three entries below
// Entry keys inside the "Library section order" dictionary, never stored at the top level.
const Key& librarySectionOrderShown();  // "Library section order: Shown"
const Key& librarySectionOrderMore();   // "Library section order: More"
const Key& librarySectionOrderHidden(); // "Library section order: Hidden"

// Library lists: whether each utility list is offered.
const Key& utilityListRecentPlayed();       // "utilityListRecentPlayed"
const Key& utilityListRecentAdded();        // "utilityListRecentAdded"
const Key& utilityListInTolvaFolder();      // "utilityListInTolvaFolder"
const Key& utilityListInAMAL();             // "utilityListInAMAL"
const Key& utilityListMissingMetadata();    // "utilityListMissingMetadata"
const Key& utilityListMissingAlbumArtist(); // "utilityListMissingAlbumArtist"
const Key& utilityListMissingAlbum();       // "utilityListMissingAlbum"
const Key& utilityListMostSkipped();        // "utilityListMostSkipped"
const Key& utilityListDuplicates();         // "utilityListDuplicates"
const Key& utilityListCompilation();        // "utilityListCompilation"
const Key& utilityListLossless();           // "utilityListLossless"
const Key& utilityListNotLossless();        // "utilityListNotLossless"
const Key& utilityPlaylistOrder();          // "utilityPlaylistOrder", array of strings

// Files and devices.
const Key& organizeTolvaFolder(); // "Organize Tolva Folder", Boolean
const Key& enableMultipeer();     // "Enable Multipeer", Boolean

} // namespace Tolva::DefaultsKey
