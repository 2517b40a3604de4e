// Device announcements read back exactly, and a hello names only the certificate that carried it.
#include "TolvaCore/Nearby/Transport/Announcement.h"

#include "TrustTestSupport.h"

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;

namespace {

// Name, uuid and fingerprint come from one test peer, while the device type and port 4243 are
// fixed here; the tests below compare against those literals, so a change here has to be made
// there too.
Announcement kitchen()
{
    const Peer p = NearbyTest::peer(QStringLiteral("Kitchen"));
    return {p.displayName, p.uuid, QStringLiteral("Desktop"), p.fingerprint, 4243};
}

TEST(AnnouncementTest, ARecordReadsBackAsTheDeviceWithEveryCapability)
{
    const Announcement a = kitchen();
    const std::optional<Peer> peer = peerFromRecord(QStringLiteral("Kitchen"), discoveryRecord(a));
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->uuid, a.uuid);
    EXPECT_EQ(peer->fingerprint, a.fingerprint);
    EXPECT_EQ(peer->deviceType, QStringLiteral("Desktop"));
    // kitchen() sets no capability, so these five flags can come only from what discoveryRecord
    // writes by itself.
    EXPECT_TRUE(peer->canUseDownloader && peer->supportsWireFormatV2 && peer->supportsPush && peer->supportsManifest
                && peer->supportsSyncV2);
    // An announcement without a uuid still writes the key, with the text "nil" as its value.
    EXPECT_EQ(discoveryRecord({QStringLiteral("x"), {}, QStringLiteral("Desktop"), a.fingerprint, 1}).value(
                  QStringLiteral("uuid")),
              QStringLiteral("nil"));
}

TEST(AnnouncementTest, RecordsAreReadByTheirExactValues)
{
    using Record = QMap<QString, QString>;
    const Record full = discoveryRecord(kitchen());
    // Starts from a copy of the full record and changes one key: a value replaces it, std::nullopt
    // removes it. Each case therefore differs from a readable record in a single place.
    const auto with = [&](const QString& key, const std::optional<QString>& value) {
        Record r = full;
        if (value)
            r.insert(key, *value);
        else
            r.remove(key);
        return r;
    };
    struct Case {
        const char* what;
        Record record;
        std::optional<bool Peer::*> flag; // none: the device is ignored
        bool expected = false;
    };
    // The downloader flag goes by the key being there, so even "false" turns it on. The other
    // flags need their exact value: "V2", "TRUE" and "yes" all read as off, without the device
    // being ignored. A missing uuid, device type or fingerprint, or a fingerprint of four
    // characters, drops the device.
    const Case cases[] = {
        {"downloader false", with(QStringLiteral("canUseDownloader"), QStringLiteral("false")), &Peer::canUseDownloader, true},
        {"downloader absent", with(QStringLiteral("canUseDownloader"), std::nullopt), &Peer::canUseDownloader, false},
        {"wire format V2", with(QStringLiteral("wireFormat"), QStringLiteral("V2")), &Peer::supportsWireFormatV2, false},
        {"push TRUE", with(QStringLiteral("supportsPush"), QStringLiteral("TRUE")), &Peer::supportsPush, false},
        {"manifest", full, &Peer::supportsManifest, true},
        {"sync yes", with(QStringLiteral("syncV2"), QStringLiteral("yes")), &Peer::supportsSyncV2, false},
        {"no uuid", with(QStringLiteral("uuid"), std::nullopt), std::nullopt},
        {"no device type", with(QStringLiteral("deviceType"), std::nullopt), std::nullopt},
        {"no fingerprint", with(QStringLiteral("fingerprint"), std::nullopt), std::nullopt},
        {"short fingerprint", with(QStringLiteral("fingerprint"), QStringLiteral("abcd")), std::nullopt},
        {"empty", Record{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Peer> peer = peerFromRecord(QStringLiteral("Kitchen"), c.record);
        // Stops the test on a mismatch, so c.flag is known to hold a member pointer wherever peer
        // holds a device.
        ASSERT_EQ(peer.has_value(), c.flag.has_value()) << c.what;
        if (peer) {
            EXPECT_EQ((*peer).*(*c.flag), c.expected) << c.what;
        }
    }
}

TEST(AnnouncementTest, AHelloNamesOnlyTheCertificateThatCarriedIt)
{
    const Announcement a = kitchen();
    const QByteArray hello = encodeHello(a);
    const std::optional<Peer> peer = peerFromHello(hello, a.fingerprint);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->displayName, QStringLiteral("Kitchen"));
    EXPECT_EQ(peer->uuid, a.uuid);
    EXPECT_EQ(helloPort(hello), 4243);

    // A device repeating another's hello on its own session is not that device.
    EXPECT_FALSE(peerFromHello(hello, NearbyTest::peer(QStringLiteral("Other")).fingerprint));
    EXPECT_FALSE(peerFromHello(QByteArray("pairRequest"), a.fingerprint));
    EXPECT_FALSE(peerFromHello(hello.left(hello.size() - 1), a.fingerprint));
    // Differs from the accepted hello in its name alone, so the 5000 characters are what gets it
    // refused.
    Announcement wordy = a;
    wordy.displayName = QString(5000, u'x');
    EXPECT_FALSE(peerFromHello(encodeHello(wordy), a.fingerprint));
}

} // namespace
