// The device directory keeps a device through new addresses and lost announcements, and tells certificates apart.
#include "TolvaCore/Nearby/Transport/Announcement.h"
#include "TolvaCore/Nearby/Transport/PeerDirectory.h"

#include "TrustTestSupport.h"

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;
using Tolva::Nearby::FoundService;
using Tolva::Nearby::PeerTarget;

namespace {

// Feeds a PeerDirectory announcements, losses, connections and disconnections by hand and reads
// the outcome back through peers() and target(). An entry stays listed as long as something holds
// it: an announcement, an open session or an address the user added. In the cases checked here,
// the returned boolean tells whether the list of devices changed, not whether the call had an
// effect. The certificate fingerprint decides which device an announcement belongs to; the service
// name alone does not.
FoundService announced(const QString& service, const Peer& peer, const QString& host, quint16 port = 4243)
{
    return {service, host, port,
            discoveryRecord({peer.displayName, peer.uuid, QStringLiteral("Desktop"), peer.fingerprint, port})};
}

// Keeps the directory's own order, so comparing the result checks the order of devices as well as
// which ones are listed.
QStringList names(const PeerDirectory& directory)
{
    QStringList names;
    for (const Peer& p : directory.peers())
        names << p.displayName;
    return names;
}

// GoogleTest builds a new fixture for each test, so the directory starts empty every time.
class PeerDirectoryTest : public ::testing::Test {
protected:
    PeerDirectory directory;
    const Peer kitchen = NearbyTest::peer(QStringLiteral("Kitchen"));
    const Peer study = NearbyTest::peer(QStringLiteral("Study"));
};

TEST_F(PeerDirectoryTest, ADeviceFoundAgainKeepsItsPlaceAndTakesItsNewAddress)
{
    EXPECT_TRUE(directory.found(announced(QStringLiteral("Kitchen"), kitchen, QStringLiteral("10.0.0.2"))));
    EXPECT_TRUE(directory.found(announced(QStringLiteral("Study"), study, QStringLiteral("10.0.0.3"))));
    EXPECT_FALSE(directory.found(announced(QStringLiteral("Kitchen"), kitchen, QStringLiteral("10.0.0.9"), 5000)));
    EXPECT_EQ(names(directory), (QStringList{QStringLiteral("Kitchen"), QStringLiteral("Study")}));
    EXPECT_EQ(directory.target(kitchen.fingerprint), (PeerTarget{QStringLiteral("10.0.0.9"), 5000, kitchen.fingerprint}));
}

TEST_F(PeerDirectoryTest, ALostDeviceStaysWhileConnected)
{
    directory.found(announced(QStringLiteral("Kitchen"), kitchen, QStringLiteral("10.0.0.2")));
    directory.connected(kitchen, PeerTarget{QStringLiteral("10.0.0.2"), 4243, kitchen.fingerprint},
                        QStringLiteral("10.0.0.2"), 4243);
    // The announcement is withdrawn but the session still holds the entry, so nothing leaves the
    // list yet. Ending the session removes the last hold, and that call returns true.
    EXPECT_FALSE(directory.lost(QStringLiteral("Kitchen")));
    EXPECT_EQ(names(directory), QStringList{QStringLiteral("Kitchen")});
    EXPECT_TRUE(directory.disconnected(kitchen));
    EXPECT_TRUE(directory.peers().empty());
}

TEST_F(PeerDirectoryTest, ADeviceStillAnnouncedStaysAfterItsSessionEnds)
{
    directory.found(announced(QStringLiteral("Kitchen"), kitchen, QStringLiteral("10.0.0.2")));
    // No target is passed, and the earlier announcement alone keeps the device listed once the
    // session ends.
    directory.connected(kitchen, std::nullopt, QStringLiteral("10.0.0.2"), 4243);
    EXPECT_FALSE(directory.disconnected(kitchen));
    EXPECT_EQ(names(directory), QStringList{QStringLiteral("Kitchen")});
}

TEST_F(PeerDirectoryTest, AnInstanceNameTakenByAnotherCertificateIsAnotherDevice)
{
    directory.found(announced(QStringLiteral("Kitchen"), kitchen, QStringLiteral("10.0.0.2")));
    const Peer other = NearbyTest::impostor(kitchen, QStringLiteral("Other"));
    // The service name is unchanged but the fingerprint differs, so the old entry is replaced. The
    // list has one device before and after, yet the call returns true because it is a different
    // one, and the old fingerprint no longer has a target.
    EXPECT_TRUE(directory.found(announced(QStringLiteral("Kitchen"), other, QStringLiteral("10.0.0.7"))));
    ASSERT_EQ(directory.peers().size(), 1u);
    EXPECT_EQ(directory.peers()[0].fingerprint, other.fingerprint);
    EXPECT_FALSE(directory.target(kitchen.fingerprint));
}

TEST_F(PeerDirectoryTest, ADeviceThatCannotBeReachedWhereItSaidGoes)
{
    directory.found(announced(QStringLiteral("Kitchen"), kitchen, QStringLiteral("10.0.0.2")));
    directory.found(announced(QStringLiteral("Study"), study, QStringLiteral("10.0.0.3")));
    // The target repeats the address, port and fingerprint Kitchen announced; Study, announced
    // elsewhere, is untouched.
    EXPECT_TRUE(directory.unreachable({QStringLiteral("10.0.0.2"), 4243, kitchen.fingerprint}));
    EXPECT_EQ(names(directory), QStringList{QStringLiteral("Study")});
}

TEST_F(PeerDirectoryTest, AnAddressTheUserAddedLearnsItsCertificateAndStays)
{
    // Nobody has proved who answers at this address, so the target has no fingerprint and no
    // device is listed until a session opens.
    const PeerTarget added = directory.addAddress({QStringLiteral("10.0.0.5"), 4243});
    EXPECT_TRUE(added.fingerprint.isEmpty());
    EXPECT_TRUE(directory.peers().empty());
    EXPECT_TRUE(directory.connected(study, added, QStringLiteral("10.0.0.5"), 4243));
    // Connecting through the added target wrote the peer's fingerprint into the stored address.
    EXPECT_EQ(directory.addedAddresses()[0].fingerprint, study.fingerprint);
    // Neither an announcement nor a session is left; the added address alone keeps Study listed.
    EXPECT_FALSE(directory.disconnected(study));
    EXPECT_EQ(names(directory), QStringList{QStringLiteral("Study")});
    // Reached again later, it must present the same certificate.
    EXPECT_EQ(directory.target(study.fingerprint), (PeerTarget{QStringLiteral("10.0.0.5"), 4243, study.fingerprint}));
}

TEST_F(PeerDirectoryTest, ADeviceThatCameInIsReachedAtTheAddressItCameFromAndThePortItAnnounced)
{
    // Nothing was announced or added here, so the target is built from the host and port given
    // with the session. The session is also the only hold on the entry, which goes when it ends.
    EXPECT_TRUE(directory.connected(kitchen, std::nullopt, QStringLiteral("10.0.0.2"), 6000));
    EXPECT_EQ(directory.target(kitchen.fingerprint), (PeerTarget{QStringLiteral("10.0.0.2"), 6000, kitchen.fingerprint}));
    EXPECT_TRUE(directory.disconnected(kitchen));
    EXPECT_TRUE(directory.peers().empty());
}

} // namespace
