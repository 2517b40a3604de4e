/*
 * Defines the control messages devices exchange and their conversion to and from text. The names
 * live in an array ordered like the enumeration, so a new kind needs its name at the same position
 * there.
 */
#pragma once

#include <QString>

#include <optional>

namespace Tolva::Multipeer {

// The text control messages between two devices; each is sent by its case name.
enum class MessageKind {
    browseLibraryRequest,
    artworkImageRequest,
    downloadURLRequest,
    downloadURL,
    pairRequest,
    pairConfirmed,
    unpaired,
    downloadRequest,
    requestDenied,
    responseEmpty,
    responseFailed,
    incomingImageData,
    stoppedBrowsingLibrary,
    fileTransferFailed,
    syncProfileUpdate,
    syncRequest,
    syncAccepted,
    syncDeclined,
    manifestRequest,
    incomingFiles,
    pushReady,
    offerFiles,
    pushImported,
    restoreRequest,
    restoreGranted,
    restoreDeclined,
    restoreLibraryRequest,
    restoreUserStateRequest,
    restoreUserStateDeclined,
    subscribeRequest,
    subscribeGranted,
    subscribeDeclined,
};

// Must equal the number of enumerators, whose values run from 0 to 31; it sets the size of the
// name array.
inline constexpr int messageKindCount = 32;

QString rawValue(MessageKind kind);
std::optional<MessageKind> messageKindFromRaw(QStringView raw);

} // namespace Tolva::Multipeer
