// Browsing sessions grant only while valid, one per device; the audit log keeps the newest thousand in order.
#include "TolvaCore/Nearby/Trust/BrowsingSession.h"
#include "TolvaCore/Nearby/Trust/MessageKind.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuditLogger.h"
#include "TolvaCore/Nearby/Trust/SessionManager.h"

#include "TrustTestSupport.h"

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;
using NearbyTest::peer;
using Operation = BrowsingSession::Operation;
using Level = BrowsingSession::SessionTrustLevel;

namespace {

// Checks browsing sessions, the registry that holds them by device fingerprint, the audit log, and
// the raw names of operations, event types and message kinds. A session starts valid with nothing
// granted, collects operations through grant, and loses them all once invalidated. The registry
// invalidates a session when another replaces it or when it is ended. The log turns sessions and
// grants into entries that can be written as JSON and read back.
TEST(BrowsingSessionTest, GrantsOnlyWhileValid)
{
    BrowsingSession session(peer(QStringLiteral("a")), Level::temporary);
    EXPECT_TRUE(session.isValid());
    EXPECT_TRUE(session.allowedOperations().empty());
    EXPECT_TRUE(session.grant(Operation::browse));
    // Granting the same operation again succeeds but adds nothing, since the operations form a
    // set.
    EXPECT_TRUE(session.grant(Operation::browse));
    EXPECT_EQ(session.allowedOperations(), std::set<Operation>{Operation::browse});
    session.invalidate();
    EXPECT_FALSE(session.isValid());
    EXPECT_TRUE(session.allowedOperations().empty());
    EXPECT_FALSE(session.grant(Operation::downloadFiles));
    EXPECT_TRUE(session.allowedOperations().empty());
}

TEST(BrowsingSessionTest, NamesAndIdentifiers)
{
    EXPECT_EQ(operationFromRaw(QStringLiteral("viewArtwork")), Operation::viewArtwork);
    EXPECT_FALSE(operationFromRaw(QStringLiteral("artwork")));
    for (const Operation op : {Operation::browse, Operation::viewArtwork, Operation::downloadFiles, Operation::sync})
        EXPECT_EQ(operationFromRaw(rawValue(op)), op);
    const BrowsingSession one(peer(QStringLiteral("a")), Level::temporary);
    const BrowsingSession two(peer(QStringLiteral("a")), Level::temporary);
    // Same device and same level, yet the identifiers differ, so a session cannot be told by its
    // device alone.
    EXPECT_NE(one.sessionID(), two.sessionID());
    EXPECT_EQ(one.sessionText(), one.sessionText().toUpper());
    // The length of a UUID written as 32 hex digits and 4 hyphens, without braces.
    EXPECT_EQ(one.sessionText().size(), 36);
}

TEST(SessionManagerTest, OneValidSessionPerDevice)
{
    SessionManager registry;
    auto first = std::make_shared<BrowsingSession>(peer(QStringLiteral("a")), Level::temporary);
    auto second = std::make_shared<BrowsingSession>(peer(QStringLiteral("a")), Level::temporary);
    registry.registerSession(first);
    EXPECT_EQ(registry.session(peer(QStringLiteral("a")).fingerprint), first);
    registry.registerSession(second);
    // Replacing a session also invalidates it, so code still holding the old pointer can no longer
    // grant through it.
    EXPECT_FALSE(first->isValid());
    EXPECT_EQ(registry.session(peer(QStringLiteral("a")).fingerprint), second);
    EXPECT_EQ(registry.session(peer(QStringLiteral("b")).fingerprint), nullptr);
    // Ending hands back the session it removed, already invalidated, so the caller can still read
    // it.
    EXPECT_EQ(registry.end(peer(QStringLiteral("a")).fingerprint), second);
    EXPECT_FALSE(second->isValid());
    EXPECT_EQ(registry.session(peer(QStringLiteral("a")).fingerprint), nullptr);
}

TEST(MultipeerAuditLoggerTest, KeepsTheNewestThousandInCallOrder)
{
    // 1001 goes one past the limit, so a single entry is dropped; 2500 drops many.
    for (const int calls : {1001, 2500}) {
        MultipeerAuditLogger logger;
        for (int i = 1; i <= calls; ++i)
            logger.log(MultipeerAuditLogger::EventType::authorizationGranted, peer(QStringLiteral("a")), QString::number(i));
        const auto entries = logger.entries();
        ASSERT_EQ(entries.size(), MultipeerAuditLogger::maxLogEntries);
        // Details count from 1, so after 2500 calls entry 0 reads 1501 and entry 999 reads 2500;
        // after 1001 calls they read 2 and 1001.
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i].details, QString::number(calls - 999 + static_cast<int>(i)));
    }
}

TEST(MultipeerAuditLoggerTest, SessionCreationAndJsonForm)
{
    MultipeerAuditLogger logger;
    const BrowsingSession session(peer(QStringLiteral("a")), Level::temporary);
    logger.logSessionCreated(session);
    const auto entries = logger.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].eventType, MultipeerAuditLogger::EventType::sessionCreated);
    EXPECT_EQ(entries[0].details, QStringLiteral("Session %1, level: temporary").arg(session.sessionText()));
    EXPECT_EQ(entries[0].peerFingerprint, session.peer().fingerprint);

    const QJsonObject json = entries[0].toJson();
    EXPECT_EQ(json.value(QStringLiteral("eventType")).toString(), QStringLiteral("sessionCreated"));
    const auto back = MultipeerAuditLogger::AuditEntry::fromJson(json);
    ASSERT_TRUE(back);
    // The time must come back exactly equal, so the JSON form may not round it more coarsely than
    // the entry holds it.
    EXPECT_EQ(back->timestamp, entries[0].timestamp);
    EXPECT_EQ(back->details, entries[0].details);
    EXPECT_EQ(back->peerUUID, entries[0].peerUUID);

    EXPECT_EQ(eventTypeFromRaw(QStringLiteral("trustRevoked")), MultipeerAuditLogger::EventType::trustRevoked);
    // Raw names are matched by exact case.
    EXPECT_FALSE(eventTypeFromRaw(QStringLiteral("TrustRevoked")));
}

TEST(MessageKindTest, ThirtyTwoKindsByCaseName)
{
    // Casting each index relies on the kinds being numbered from 0 without gaps up to
    // messageKindCount. A kind whose name is missing or shared with another fails the round trip.
    for (int i = 0; i < messageKindCount; ++i) {
        const auto kind = static_cast<MessageKind>(i);
        EXPECT_EQ(messageKindFromRaw(rawValue(kind)), kind);
    }
    EXPECT_EQ(rawValue(MessageKind::browseLibraryRequest), QStringLiteral("browseLibraryRequest"));
    EXPECT_EQ(rawValue(MessageKind::subscribeDeclined), QStringLiteral("subscribeDeclined"));
    EXPECT_EQ(rawValue(MessageKind::downloadURL), QStringLiteral("downloadURL"));
    EXPECT_FALSE(messageKindFromRaw(u"PairRequest"));
    EXPECT_FALSE(messageKindFromRaw(u""));
}

} // namespace
