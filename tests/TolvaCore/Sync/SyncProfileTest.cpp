// A sync profile writes only what it has, reads it back, and refuses what does not read.
#include "TolvaCore/Sync/SyncProfile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Tolva::Sync;

namespace {

// Given in lower case and with braces, so the test can tell that the written form has upper case
// and no braces.
const QUuid profileId = QUuid::fromString(QStringLiteral("{6f1c2c3e-4b5a-4d6e-8f70-1a2b3c4d5e6f}"));

// The values are chosen to show up losses: a playlist scope with a name, the automatic switch on,
// and a time with 789 milliseconds.
SyncProfile sample()
{
    return SyncProfile::create(profileId, QStringLiteral("PEER-1"), QStringLiteral("Kitchen"), SyncMode::mirror,
                               SyncSourceScope::playlist(QStringLiteral("Road")), QStringLiteral("PEER-1"), true,
                               QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789), Qt::UTC));
}

// An undefined value stands for taking the key out. The object is passed by value, so the caller's
// copy stays whole for the next case.
QJsonObject withChange(QJsonObject object, const char* key, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(QLatin1String(key));
    else
        object.insert(QLatin1String(key), value);
    return object;
}

TEST(SyncProfile, WritesOnlyWhatItHasAndReadsItBack)
{
    SyncProfile profile = sample();
    const QJsonObject fresh = profile.toJson();
    // Before the first sync these three have no value, and their keys must be absent, not null.
    for (const char* key : {"lastSyncDate", "lastSyncSongCount", "syncBaseline"})
        EXPECT_FALSE(fresh.contains(QLatin1String(key))) << key;
    EXPECT_EQ(fresh.value(QLatin1String("id")).toString(), QStringLiteral("6F1C2C3E-4B5A-4D6E-8F70-1A2B3C4D5E6F"));
    // Whole seconds, in UTC.
    EXPECT_EQ(fresh.value(QLatin1String("createdDate")).toString(), QStringLiteral("2024-05-01T12:34:56Z"));
    EXPECT_EQ(fresh.value(QLatin1String("sourceScope")).toObject(),
              (QJsonObject{{QStringLiteral("playlist"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Road")}}}}));
    // The text lacks the 789 milliseconds given to sample(), and the profile read back must still
    // compare equal.
    EXPECT_EQ(SyncProfile::fromJson(fresh), profile);

    // Now the optional fields are filled and the scope is the other kind, so the second round trip
    // covers what the first could not.
    profile.lastSyncDate = QDateTime(QDate(2024, 6, 1), QTime(8, 0, 1), Qt::UTC);
    profile.lastSyncSongCount = 1234;
    profile.syncBaseline = QSet<QString>{QStringLiteral("a"), QStringLiteral("b")};
    profile.sourceScope = SyncSourceScope::library();
    // Goes through JSON text as well, not just through the object in memory.
    EXPECT_EQ(SyncProfile::fromJson(QJsonDocument::fromJson(QJsonDocument(profile.toJson()).toJson()).object()), profile);

    // Without the switch it reads as off.
    const SyncProfile older = SyncProfile::fromJson(withChange(fresh, "syncAutomatically", QJsonValue::Undefined));
    // sample() has the switch on, so off can only come from the missing key. Writing it again
    // states the value explicitly.
    EXPECT_FALSE(older.syncAutomatically);
    EXPECT_EQ(older.toJson().value(QLatin1String("syncAutomatically")), QJsonValue(false));
}

// Each case spoils one key of a profile that otherwise reads, so the error can be put down to that
// key.
TEST(SyncProfile, RefusesWhatDoesNotRead)
{
    const QJsonObject good = sample().toJson();
    struct Case {
        const char* key;
        QJsonValue value;
        // `missingKey` is for a key that is absent, also one level down such as a playlist scope
        // without its name. `wrongType` is for a key that is there but whose value does not read.
        SyncProfileErrorCode code;
    };
    // Reading is strict: "Mirror" is refused for its capital letter, 1.5 because a count is whole,
    // a number where a date text belongs, and a scope that names both cases at once.
    const Case cases[] = {
        {"id", QJsonValue::Undefined, SyncProfileErrorCode::missingKey},
        {"id", QStringLiteral("not a uuid"), SyncProfileErrorCode::wrongType},
        {"peerUUID", 5, SyncProfileErrorCode::wrongType},
        {"mode", QStringLiteral("Mirror"), SyncProfileErrorCode::wrongType},
        {"mode", QStringLiteral("sync"), SyncProfileErrorCode::wrongType},
        {"sourceScope", QJsonObject(), SyncProfileErrorCode::wrongType},
        {"sourceScope",
         QJsonObject{{QStringLiteral("library"), QJsonObject()}, {QStringLiteral("playlist"), QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}}},
         SyncProfileErrorCode::wrongType},
        {"sourceScope", QJsonObject{{QStringLiteral("playlist"), QJsonObject()}}, SyncProfileErrorCode::missingKey},
        {"sourcePeerUUID", QJsonValue::Undefined, SyncProfileErrorCode::missingKey},
        {"createdDate", 736000000, SyncProfileErrorCode::wrongType},
        {"lastModified", QStringLiteral("yesterday"), SyncProfileErrorCode::wrongType},
        {"lastSyncSongCount", 1.5, SyncProfileErrorCode::wrongType},
        {"syncBaseline", QJsonArray{1}, SyncProfileErrorCode::wrongType},
        {"syncAutomatically", QStringLiteral("yes"), SyncProfileErrorCode::wrongType},
    };
    for (const Case& c : cases) {
        try {
            // The result is dropped on purpose, since only the exception matters. Getting past
            // this line means that the bad value was taken.
            SyncProfile::fromJson(withChange(good, c.key, c.value));
            ADD_FAILURE() << c.key;
        } catch (const SyncProfileError& error) {
            // Comparing the code, and not just that something was thrown, keeps the two kinds of
            // error apart.
            EXPECT_EQ(error.code(), c.code) << c.key;
        }
    }
    try {
        // Reads a scope directly, without a profile around it, to check the message for an object
        // that names no case.
        SyncSourceScope::fromJson(QJsonObject());
        ADD_FAILURE();
    } catch (const SyncProfileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid number of keys found, expected one."));
    }
    // An unrelated key beside one case is no second case.
    EXPECT_EQ(SyncSourceScope::fromJson(QJsonObject{{QStringLiteral("library"), QJsonObject()}, {QStringLiteral("other"), 1}}),
              SyncSourceScope::library());
}

TEST(SyncProfile, NamesOfModesPhasesAndScopes)
{
    // Each mode must come back from its own raw text, which is the form a profile stores.
    for (const SyncMode mode : {SyncMode::mirror, SyncMode::addOnly, SyncMode::bidirectionalAdd})
        EXPECT_EQ(syncMode(rawValue(mode)), mode);
    // The title is text for display and differs from the raw value, so it is not what syncMode()
    // is tested with.
    EXPECT_EQ(title(SyncMode::bidirectionalAdd), QStringLiteral("Bidirectional Add"));
    EXPECT_EQ(syncPhase(QStringLiteral("complete")), SyncPhase::complete);
    // Unknown text gives no value instead of an error, and a capital letter is enough to make it
    // unknown.
    EXPECT_EQ(syncPhase(QStringLiteral("Complete")), std::nullopt);
    EXPECT_EQ(syncPhase(QStringLiteral("done")), std::nullopt);
    EXPECT_EQ(rawValue(SyncPhase::sendToRemote), QStringLiteral("sendToRemote"));
    EXPECT_TRUE(isResting(SyncPhase::failed));
    EXPECT_FALSE(isResting(SyncPhase::diff));
    // Playlist names are compared with case, so "Road" and "road" are two scopes.
    EXPECT_NE(SyncSourceScope::playlist(QStringLiteral("Road")), SyncSourceScope::playlist(QStringLiteral("road")));
    // A library scope has no use for a name, so a leftover one must not make two library scopes
    // differ.
    EXPECT_EQ(SyncSourceScope::library(), (SyncSourceScope{SyncSourceScope::Kind::library, QStringLiteral("ignored")}));
}

// The peer changes on arrival because each side files a profile under the other device. The source
// stays, because it names one particular device and means the same on both sides.
TEST(SyncProfile, AReceivedProfileIsKeptUnderItsSender)
{
    // The sender made it with this device as its peer, itself as the source.
    SyncProfile sent = sample();
    sent.peerUUID = QStringLiteral("THIS-DEVICE");
    sent.sourcePeerUUID = QStringLiteral("SENDER");
    const SyncProfile kept = sent.receivedFrom(QStringLiteral("SENDER"), QStringLiteral("Study"));
    EXPECT_EQ(kept.peerUUID, QStringLiteral("SENDER"));
    EXPECT_EQ(kept.peerDisplayName, QStringLiteral("Study"));
    EXPECT_EQ(kept.sourcePeerUUID, QStringLiteral("SENDER"));
    // The rules of the sync are taken over as they were sent.
    EXPECT_EQ(kept.mode, sent.mode);
}

} // namespace
