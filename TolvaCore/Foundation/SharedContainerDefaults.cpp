/*
 * Defines the shared settings keys, one function-local static behind each accessor, and picks the
 * store for the records shared with the widget. Nothing is built until it is first asked for, so
 * start-up order between source files does not matter and concurrent first calls still build each
 * object once. The list of all keys is made by calling the accessors, which builds any key not yet
 * used. A new key therefore needs its declaration, its macro line and its place in that list.
 */
#include "TolvaCore/Foundation/SharedContainerDefaults.h"

#include "TolvaKernel/KernelStorage.h"

#include "VeskKitCore/Defaults/DefaultsStore.h"

namespace Tolva::SharedContainerDefaults {

// The raw text goes through QStringLiteral, so it must be a string literal. Callers get a
// reference to the same object on each call.
#define TOLVA_SHARED_KEY(function, raw)                                                                           \
    const Key& function()                                                                                          \
    {                                                                                                              \
        static const Key key{QStringLiteral(raw)};                                                                 \
        return key;                                                                                                \
    }

// The raw text is the key itself and need not match the function name, as "Peer Name" and
// "IsEqualizerEnabled" show. Changing its spelling or case makes another key, and a value kept
// under the old text is no longer found.
TOLVA_SHARED_KEY(rememberLastPlaybackTime, "rememberLastPlaybackTime")
TOLVA_SHARED_KEY(lastRecordedPlaybackTime, "lastRecordedPlaybackTime")
TOLVA_SHARED_KEY(isEqualizerEnabled, "IsEqualizerEnabled")
TOLVA_SHARED_KEY(equalizerCustomPreset, "EqualizerCustomPreset")
TOLVA_SHARED_KEY(equalizerPreampDb, "EqualizerPreampDb")
TOLVA_SHARED_KEY(disconnectedFromSystemLibrary, "disconnectedFromSystemLibrary")
TOLVA_SHARED_KEY(didShowContinueAlbumInfoAlert, "didShowContinueAlbumInfoAlert")
TOLVA_SHARED_KEY(didOrganizeFolderFirstTime, "Did Organize Tolva Folder First Time")
TOLVA_SHARED_KEY(didGenerateSharingIdentifier, "didGenerateSharingIdentifier")
TOLVA_SHARED_KEY(sharingIdentifier, "sharingIdentifier")
TOLVA_SHARED_KEY(peerName, "Peer Name")
TOLVA_SHARED_KEY(externalMusicFolderBookmark, "externalMusicFolderBookmark")
TOLVA_SHARED_KEY(disableGaplessTrim, "disableGaplessTrim")
TOLVA_SHARED_KEY(didShowMacFirstImportAlert, "didShowMacFirstImportAlert")
TOLVA_SHARED_KEY(didExplainSubscribedDeletion, "didExplainSubscribedDeletion")

#undef TOLVA_SHARED_KEY

const std::vector<Key>& allKeys()
{
    // Holds copies of the keys, and has to be extended by hand: the macro does not register a key
    // here.
    static const std::vector<Key> keys{
        rememberLastPlaybackTime(),     lastRecordedPlaybackTime(),      isEqualizerEnabled(),
        equalizerCustomPreset(),        equalizerPreampDb(),             disconnectedFromSystemLibrary(),
        didShowContinueAlbumInfoAlert(), didOrganizeFolderFirstTime(),   didGenerateSharingIdentifier(),
        sharingIdentifier(),            peerName(),                      externalMusicFolderBookmark(),
        disableGaplessTrim(),           didShowMacFirstImportAlert(),    didExplainSubscribedDeletion(),
    };
    return keys;
}

const QString& appGroupIdentifier()
{
    static const QString identifier = QStringLiteral("group.org.tolva");
    return identifier;
}

VeskKitCore::DefaultsStore& defaults()
{
    // The sandbox question is asked on each call and the answer is not kept here.
    return KernelStorage::isSandboxed() ? VeskKitCore::DefaultsStore::appGroup()
                                        : VeskKitCore::DefaultsStore::standard();
}

} // namespace Tolva::SharedContainerDefaults
