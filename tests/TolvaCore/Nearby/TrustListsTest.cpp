// Trust lists keep one entry per device, change only for real fingerprints and survive a damaged file.
#include "TolvaCore/Nearby/Trust/IdentifierList.h"

#include "TrustTestSupport.h"

#include "Support/TemporaryHome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;
using NearbyTest::peer;

namespace {

class TrustListsTest : public ::testing::Test {
protected:
    // Declared before the list, so the temporary home is there when the list is made and outlives
    // it.
    TestSupport::TemporaryHome home;
    IdentifierList list;
    const QString a = peer(QStringLiteral("a")).fingerprint;
    const QString b = peer(QStringLiteral("b")).fingerprint;
};

TEST_F(TrustListsTest, AssignMovesBetweenListsAndKeepsOneEntry)
{
    struct Step {
        Status assigned;
        Status expected;
    };
    // Paired is assigned twice in a row and assign still returns true, so its result tells that
    // the fingerprint was accepted, not that anything changed.
    const Step steps[] = {{Status::paired, Status::paired}, {Status::paired, Status::paired},
                          {Status::trusted, Status::trusted}, {Status::blocked, Status::blocked},
                          {Status::paired, Status::paired}};
    for (const Step& step : steps) {
        EXPECT_TRUE(list.assign(step.assigned, a));
        EXPECT_EQ(list.status(a), step.expected);
        // status gives a single answer and could hide a leftover entry, so all three lists are
        // counted: a move from paired to trusted that kept the old entry would give 2.
        int entries = 0;
        for (const Status status : {Status::paired, Status::trusted, Status::blocked})
            entries += static_cast<int>(list.fingerprints(status).count(a));
        EXPECT_EQ(entries, 1);
    }
    EXPECT_EQ(list.status(b), Status::none);
}

TEST_F(TrustListsTest, TextsThatAreNotFingerprintsChangeNothingAndSaveNothing)
{
    // A fingerprint is lower-case hex, so the same digits in upper case are refused, as is an
    // identifier in UUID form.
    for (const QString& bad : {QStringLiteral("nil"), QString(), QStringLiteral("12345678-1234-1234-1234-123456789012"),
                               a.toUpper()}) {
        EXPECT_FALSE(list.assign(Status::paired, bad));
        EXPECT_FALSE(list.remove(Status::paired, bad));
        EXPECT_FALSE(list.clearStatuses(bad));
    }
    // Refused calls must not mark the store as changed; the accepted assign below does.
    EXPECT_FALSE(list.storage().needsSave());
    EXPECT_TRUE(list.fingerprints(Status::paired).isEmpty());
    EXPECT_TRUE(list.assign(Status::paired, a));
    EXPECT_TRUE(list.storage().needsSave());
}

TEST_F(TrustListsTest, RemoveDropsOnlyTheNamedList)
{
    // An older store may list a device twice; removing one status must not lift the other (a block above all).
    ASSERT_TRUE(list.decode(QJsonDocument(QJsonObject{{QStringLiteral("pairedFingerprints"), QJsonArray{a}},
                                                      {QStringLiteral("blockedFingerprints"), QJsonArray{a}}})
                                .toJson()));
    // With the device in two lists, blocked wins over paired.
    EXPECT_EQ(list.status(a), Status::blocked);
    EXPECT_TRUE(list.remove(Status::paired, a));
    EXPECT_EQ(list.status(a), Status::blocked);
    // Unlike assign, remove returns false when the device is not in the named list, even though
    // the fingerprint is valid.
    EXPECT_FALSE(list.remove(Status::trusted, a));
    EXPECT_TRUE(list.remove(Status::blocked, a));
    EXPECT_EQ(list.status(a), Status::none);
}

TEST_F(TrustListsTest, StoredFormRoundTripsAndABadKeyEmptiesOnlyItsList)
{
    list.assign(Status::paired, a);
    list.assign(Status::blocked, b);
    const QString uuid = peer(QStringLiteral("a")).uuid;
    ASSERT_TRUE(list.bind(uuid, a));
    IdentifierList copy;
    ASSERT_TRUE(copy.decode(list.encode()));
    EXPECT_EQ(copy.status(a), Status::paired);
    EXPECT_EQ(copy.status(b), Status::blocked);
    EXPECT_EQ(copy.boundFingerprint(uuid), a);

    QJsonObject damaged = QJsonDocument::fromJson(list.encode()).object();
    // Numbers stand where fingerprint texts belong. The key is still an array, but the paired list
    // comes out empty while the blocked list is kept and decode succeeds.
    damaged.insert(QStringLiteral("pairedFingerprints"), QJsonArray{1, 2});
    IdentifierList partly;
    ASSERT_TRUE(partly.decode(QJsonDocument(damaged).toJson()));
    EXPECT_EQ(partly.status(a), Status::none);
    EXPECT_EQ(partly.status(b), Status::blocked);
    // Text that is not JSON at all fails as a whole, unlike a single bad key.
    EXPECT_FALSE(IdentifierList().decode("not json"));
}

TEST_F(TrustListsTest, SavedListLoadsAndADamagedFileGivesEmptyLists)
{
    list.assign(Status::trusted, a);
    // Writes at once, so that the fresh list loaded below finds the entry on disk.
    list.storage().saveNow();
    EXPECT_EQ(IdentifierList::load()->status(a), Status::trusted);

    QFile file(list.storage().filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\x01garbage");
    // QFile buffers what is written; closing puts the bytes on disk before load reads them.
    file.close();
    // load still returns a usable list for a damaged file, and the trust it held is gone.
    EXPECT_EQ(IdentifierList::load()->status(a), Status::none);
}

TEST_F(TrustListsTest, AnIdentifierStaysBoundToItsFirstCertificate)
{
    const QString uuid = peer(QStringLiteral("a")).uuid;
    EXPECT_TRUE(list.bind(uuid, a));
    // The first binding stands: another fingerprint for the same identifier is refused and does
    // not replace it.
    EXPECT_FALSE(list.bind(uuid, b));
    EXPECT_EQ(list.boundFingerprint(uuid), a);
    EXPECT_FALSE(list.bind(QStringLiteral("not-a-uuid"), b));
    EXPECT_TRUE(list.boundFingerprint(QStringLiteral("not-a-uuid")).isEmpty());
}

} // namespace
