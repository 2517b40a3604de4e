#pragma once

#include "TolvaCore/Nearby/Trust/BouncerPorts.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

namespace Tolva::Multipeer {

// The questions and notices shown about one device. Each has its own texts and button titles (string-table
// keys); the caller adds the buttons' actions.
enum class DeviceRequest {
    // A device with no standing asks for something of this library; its code is compared.
    browse,
    download,
    receiveFiles,
    subscribeToThis,
    restoreFromThis,
    // A device asks to be paired or trusted, or this user asked; its code is compared.
    pair,
    trust,
    // This user ends a device's standing.
    unpair,
    removeTrust,
    unblock,
    // A paired device asks for this library's likes and plays.
    restoreUserState,
    // This user subscribes to a device's library: asked first, then waiting for its answer, or told it said no.
    subscribe,
    subscribeWaiting,
    subscribeDeclined,
    // This user restores from a device not trusted yet; its code is compared.
    restoreFrom,
};

// The alert about `peer` for that request: its title, message and buttons, the device's name and
// fingerprint, and the code when one is given. A message that names the device has its name as argument.
AlertDefinition deviceAlert(DeviceRequest request, const Peer& peer, const QString& pairingCode = {});

} // namespace Tolva::Multipeer
