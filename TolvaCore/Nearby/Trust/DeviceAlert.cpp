/*
 * Turns a request about a device into a ready-to-show alert. A table in the form of a switch picks
 * the string-table keys for the request, and deviceAlert copies them into an AlertDefinition
 * together with the device's name, its fingerprint and the pairing code. Nothing here is shown or
 * kept: the result goes back to the caller with its actions still unset.
 */
#include "TolvaCore/Nearby/Trust/DeviceAlert.h"

namespace Tolva::Multipeer {

namespace {

// One row of the table. The pointers refer to string literals, which last as long as the program,
// so a row can be returned by value.
struct Texts {
    const char* title;
    const char* message;
    const char* primary;
    const char* cancel; // empty: the alert has no cancel button
    // Rows that leave this out get false; those that set it belong to messages with a placeholder
    // for the device's name.
    bool namesDevice = false;
};

// The switch has no default label, so a compiler can warn when a new request has no row.
Texts textsFor(DeviceRequest request)
{
    switch (request) {
    case DeviceRequest::browse:
        return {"Multipeer.Ask.Browse.Title", "Multipeer.Ask.Browse.Message", "Multipeer.Ask.Browse.ShareOnce", "Decline"};
    case DeviceRequest::download:
        return {"Multipeer.Ask.Download.Title", "Multipeer.Ask.Download.Message", "Allow", "Decline"};
    case DeviceRequest::receiveFiles:
        return {"Multipeer.Ask.ReceiveFiles.Title", "Multipeer.Ask.ReceiveFiles.Message", "Allow", "Decline"};
    case DeviceRequest::subscribeToThis:
        return {"Multipeer.Ask.Subscribe.Title", "Multipeer.Ask.Subscribe.Message", "Multipeer.Ask.AllowAndTrust", "Decline"};
    case DeviceRequest::restoreFromThis:
        return {"Multipeer.Ask.Restore.Title", "Multipeer.Ask.Restore.Message", "Multipeer.Ask.AllowAndTrust", "Decline"};
    case DeviceRequest::pair:
        return {"Multipeer.Ask.Pair.Title", "Multipeer.Ask.Pair.Message", "Multipeer.Pair", "Cancel"};
    case DeviceRequest::trust:
        return {"Multipeer.Ask.Trust.Title", "Multipeer.Ask.Trust.Message", "Multipeer.Trust", "Multipeer.Trust.Decline"};
    case DeviceRequest::unpair:
        return {"Multipeer.Ask.Unpair.Title", "Multipeer.Ask.Unpair.Message", "Multipeer.Pair.Unpair", "Cancel"};
    case DeviceRequest::removeTrust:
        return {"Multipeer.Ask.Trust.Remove.Title", "Multipeer.Ask.Trust.Remove.Message", "Multipeer.Trust.Remove", "Cancel"};
    case DeviceRequest::unblock:
        return {"Multipeer.Ask.Unblock.Title", "Multipeer.Ask.Unblock.Message", "Multipeer.Block.Unblock", "Cancel"};
    case DeviceRequest::restoreUserState:
        return {"Multipeer.Ask.RestoreUserState.Title", "Multipeer.Ask.RestoreUserState.Message", "Allow", "Decline"};
    case DeviceRequest::subscribe:
        return {"Subscribe.Confirm.Title", "Subscribe.Confirm.Message", "Subscribe.Confirm.Action", "Cancel", true};
    case DeviceRequest::subscribeWaiting:
        // The button titled Cancel is the primary one here, so what it does belongs in
        // primaryActions and not in cancelActions.
        return {"Subscribe.Waiting", "Subscribe.Waiting.Message", "Cancel", "", true};
    case DeviceRequest::subscribeDeclined:
        return {"Subscribe.Declined", "Subscribe.Declined.Message", "OK", ""};
    case DeviceRequest::restoreFrom:
        return {"Multipeer.Ask.RestoreFrom.Title", "Multipeer.Ask.RestoreFrom.Message", "Multipeer.Ask.RestoreFrom.Allow",
                "Cancel", true};
    }
    // Reached only by a value outside the enumeration; it still yields a button to close the alert
    // with.
    return {"", "", "OK", ""};
}

} // namespace

AlertDefinition deviceAlert(DeviceRequest request, const Peer& peer, const QString& pairingCode)
{
    const Texts texts = textsFor(request);
    AlertDefinition alert;
    // The texts below replace the placeholder defaults of AlertDefinition, such as "Alert Title",
    // which would otherwise reach the user.
    alert.title = QString::fromLatin1(texts.title);
    alert.message = QString::fromLatin1(texts.message);
    // For subscribe the list holds the one name; for browse it stays empty, and the name travels
    // in displayName alone.
    if (texts.namesDevice)
        alert.messageArguments = {peer.displayName};
    alert.displayName = peer.displayName;
    alert.fingerprint = peer.fingerprint;
    alert.pairingCode = pairingCode;
    alert.primaryTitle = QString::fromLatin1(texts.primary);
    alert.cancelTitle = QString::fromLatin1(texts.cancel);
    return alert;
}

} // namespace Tolva::Multipeer
