#pragma once

#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include "TolvaKernel/Sync/LibraryManifest.h"
#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QByteArrayView>

namespace Tolva::Sync {

enum class PeerFrameErrorCode {
    // Not one of the frames below (too short, another magic).
    notAFrame,
    // The keyed-archive library forms ("TOLZ" and the raw archive): not spoken between our builds.
    olderArchiveForm,
    // The payload is not the JSON document its magic promises.
    undecodable,
};
using PeerFrameError = VeskKitCore::ErrorOf<PeerFrameErrorCode>;

// What a binary message from a nearby device is, told by its first four bytes alone, before anyone asks
// whether it reads as text: a frame whose payload went uncompressed is valid UTF-8 too.
enum class PeerFrameKind { manifest, library, restoreSnapshot, userState, olderCompressedArchive, none };

// Which parts of the user's own state a restore may carry, as the user allowed them.
struct UserStateCategories {
    // The favourite and skip-when-shuffling flags.
    bool favorites = false;
    // Play and skip counts, the dates last played and added.
    bool playHistory = false;
};

// The binary frames that carry a manifest, a library and restore data between devices: four ASCII
// letters, then a JSON document as a raw DEFLATE stream, or plain when compressing fails. Readers take
// both. Nothing here holds state: any thread. Nothing aborts on bad bytes: every refusal is a
// PeerFrameError.
namespace PeerFrames {

inline constexpr char manifestMagic[] = "TOLM";
inline constexpr char libraryMagic[] = "TOLV";
inline constexpr char olderArchiveMagic[] = "TOLZ";
inline constexpr char restoreSnapshotMagic[] = "TOLR";
inline constexpr char userStateMagic[] = "TOLU";

// At least four bytes, the first four equal to the magic.
bool hasFrameMagic(QByteArrayView data, const char* magic);
// "TOLV" and "TOLZ" need a payload after the magic; the others only the magic.
PeerFrameKind kindOf(QByteArrayView message);

QByteArray manifestFrame(const LibraryManifest& manifest);
// The library text as the library writes it, without user state.
QByteArray libraryFrame(QByteArrayView libraryJson);
QByteArray restoreSnapshotFrame(QByteArrayView libraryJson);
// The library text written with user state, with every field of a category the user did not allow
// taken out of every song first. Throws PeerFrameError(undecodable) for a text that is not a JSON object.
QByteArray userStateFrame(QByteArrayView libraryJsonWithUserState, UserStateCategories allowed);

// Throw PeerFrameError: notAFrame for another magic, olderArchiveForm for the keyed-archive forms,
// undecodable for a payload that does not read as its document.
LibraryManifest readManifest(QByteArrayView frame);
// A library, restore snapshot or user-state frame, as `expected` says.
LibraryWirePayload readLibraryPayload(QByteArrayView frame, PeerFrameKind expected);

} // namespace PeerFrames

} // namespace Tolva::Sync
