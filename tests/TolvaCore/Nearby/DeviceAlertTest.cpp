// The alert about a device: each request's texts and buttons, the device's name, fingerprint and code.
#include "TolvaCore/Nearby/Trust/DeviceAlert.h"

#include <gtest/gtest.h>

namespace Tolva::Multipeer {
namespace {

Peer kitchen()
{
    Peer peer;
    peer.displayName = QStringLiteral("Kitchen");
    peer.fingerprint = QStringLiteral("ab12cd");
    return peer;
}

struct Case {
    DeviceRequest request;
    const char* title;
    const char* message;
    const char* primary;
    const char* cancel;
    bool namesDevice;
};

TEST(DeviceAlertTest, EachRequestHasItsTextsAndButtons)
{
    const Case cases[] = {
        {DeviceRequest::browse, "Multipeer.Ask.Browse.Title", "Multipeer.Ask.Browse.Message", "Multipeer.Ask.Browse.ShareOnce", "Decline", false},
        {DeviceRequest::download, "Multipeer.Ask.Download.Title", "Multipeer.Ask.Download.Message", "Allow", "Decline", false},
        {DeviceRequest::receiveFiles, "Multipeer.Ask.ReceiveFiles.Title", "Multipeer.Ask.ReceiveFiles.Message", "Allow", "Decline", false},
        {DeviceRequest::subscribeToThis, "Multipeer.Ask.Subscribe.Title", "Multipeer.Ask.Subscribe.Message", "Multipeer.Ask.AllowAndTrust", "Decline", false},
        {DeviceRequest::restoreFromThis, "Multipeer.Ask.Restore.Title", "Multipeer.Ask.Restore.Message", "Multipeer.Ask.AllowAndTrust", "Decline", false},
        {DeviceRequest::pair, "Multipeer.Ask.Pair.Title", "Multipeer.Ask.Pair.Message", "Multipeer.Pair", "Cancel", false},
        {DeviceRequest::trust, "Multipeer.Ask.Trust.Title", "Multipeer.Ask.Trust.Message", "Multipeer.Trust", "Multipeer.Trust.Decline", false},
        {DeviceRequest::unpair, "Multipeer.Ask.Unpair.Title", "Multipeer.Ask.Unpair.Message", "Multipeer.Pair.Unpair", "Cancel", false},
        {DeviceRequest::removeTrust, "Multipeer.Ask.Trust.Remove.Title", "Multipeer.Ask.Trust.Remove.Message", "Multipeer.Trust.Remove", "Cancel", false},
        {DeviceRequest::unblock, "Multipeer.Ask.Unblock.Title", "Multipeer.Ask.Unblock.Message", "Multipeer.Block.Unblock", "Cancel", false},
        {DeviceRequest::restoreUserState, "Multipeer.Ask.RestoreUserState.Title", "Multipeer.Ask.RestoreUserState.Message", "Allow", "Decline", false},
        {DeviceRequest::subscribe, "Subscribe.Confirm.Title", "Subscribe.Confirm.Message", "Subscribe.Confirm.Action", "Cancel", true},
        // Waiting and told: one button only.
        {DeviceRequest::subscribeWaiting, "Subscribe.Waiting", "Subscribe.Waiting.Message", "Cancel", "", true},
        {DeviceRequest::subscribeDeclined, "Subscribe.Declined", "Subscribe.Declined.Message", "OK", "", false},
        {DeviceRequest::restoreFrom, "Multipeer.Ask.RestoreFrom.Title", "Multipeer.Ask.RestoreFrom.Message", "Multipeer.Ask.RestoreFrom.Allow", "Cancel", true},
    };
    for (const Case& c : cases) {
        const AlertDefinition alert = deviceAlert(c.request, kitchen());
        SCOPED_TRACE(c.title);
        EXPECT_EQ(alert.title, QString::fromLatin1(c.title));
        EXPECT_EQ(alert.message, QString::fromLatin1(c.message));
        EXPECT_EQ(alert.primaryTitle, QString::fromLatin1(c.primary));
        EXPECT_EQ(alert.cancelTitle, QString::fromLatin1(c.cancel));
        EXPECT_TRUE(alert.otherButtons.empty());
        EXPECT_EQ(alert.messageArguments, c.namesDevice ? QStringList{QStringLiteral("Kitchen")} : QStringList{});
        // The question goes with its device, which the user sees by name and fingerprint.
        EXPECT_EQ(alert.displayName, QStringLiteral("Kitchen"));
        EXPECT_EQ(alert.fingerprint, QStringLiteral("ab12cd"));
        EXPECT_TRUE(alert.pairingCode.isEmpty());
        EXPECT_FALSE(alert.primaryActions);
        EXPECT_FALSE(alert.cancelActions);
    }
}

TEST(DeviceAlertTest, TheCodeGivenIsShown)
{
    for (const DeviceRequest request : {DeviceRequest::pair, DeviceRequest::browse, DeviceRequest::restoreFrom})
        EXPECT_EQ(deviceAlert(request, kitchen(), QStringLiteral("123456")).pairingCode, QStringLiteral("123456"));
}

} // namespace
} // namespace Tolva::Multipeer
