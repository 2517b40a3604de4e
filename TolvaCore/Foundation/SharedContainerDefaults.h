#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

#include <vector>

namespace VeskKitCore {
class DefaultsStore;
}

// The settings keys that the core's services and the application share, and the store of the records
// shared with the widget.
namespace Tolva::SharedContainerDefaults {

using Key = VeskKitCore::Defaults::Key;

const Key& rememberLastPlaybackTime();      // "rememberLastPlaybackTime", Boolean
const Key& lastRecordedPlaybackTime();      // "lastRecordedPlaybackTime", seconds
const Key& isEqualizerEnabled();            // "IsEqualizerEnabled", Boolean
const Key& equalizerCustomPreset();         // "EqualizerCustomPreset", eight gains in dB
const Key& equalizerPreampDb();             // "EqualizerPreampDb", dB
const Key& disconnectedFromSystemLibrary(); // "disconnectedFromSystemLibrary", Boolean
const Key& didShowContinueAlbumInfoAlert(); // "didShowContinueAlbumInfoAlert", Boolean
const Key& didOrganizeFolderFirstTime();    // "Did Organize Tolva Folder First Time", Boolean
const Key& didGenerateSharingIdentifier();  // "didGenerateSharingIdentifier", Boolean
const Key& sharingIdentifier();             // "sharingIdentifier", upper-case UUID text
const Key& peerName();                      // "Peer Name", text
const Key& externalMusicFolderBookmark();   // "externalMusicFolderBookmark", data
const Key& disableGaplessTrim();            // "disableGaplessTrim", Boolean, set only from outside
const Key& didShowMacFirstImportAlert();    // "didShowMacFirstImportAlert", Boolean
const Key& didExplainSubscribedDeletion();  // "didExplainSubscribedDeletion", Boolean

// Every key above, in this order.
const std::vector<Key>& allKeys();

// The identifier of the store shared with the widget.
const QString& appGroupIdentifier();

// The store of records shared with the widget: the app-group store inside a sandbox, the standard
// store outside one.
VeskKitCore::DefaultsStore& defaults();

} // namespace Tolva::SharedContainerDefaults
