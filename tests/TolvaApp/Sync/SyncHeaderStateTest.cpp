// The sync card's state from the synchroniser's snapshot, and what each state shows.
#include "Tolva/Sync/SyncHeaderState.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <limits>


namespace SyncHeaderStateTests {

using namespace Tolva;
using Kind = SyncHeaderState::Kind;
using Sync::SyncMode;
using Sync::SyncPhase;
using Sync::SyncProfile;
using Sync::SyncSourceScope;

// Only the phase is required. The defaults describe a connected device with no files, no fraction,
// no name and no status, so each case below spells out just what it varies. A snapshot that names
// no device still counts for the card's own peer, as the "sending" case shows.
Multipeer::SyncDebugInfo snapshot(const char* phase, bool connected = true, int received = 0, int expected = 0,
                                  std::optional<double> fraction = std::nullopt, std::optional<QString> device = std::nullopt,
                                  std::optional<QString> status = std::nullopt)
{
    Multipeer::SyncDebugInfo info;
    info.currentPhase = QString::fromLatin1(phase);
    info.isConnected = connected;
    info.filesReceived = received;
    info.filesExpected = expected;
    info.overallFractionCompleted = fraction;
    info.peerDisplayName = std::move(device);
    info.lastSyncStatus = std::move(status);
    return info;
}

// Expected texts come from the same string table the card uses, so the checks follow the keys and
// not the wording of one language.
QString multipeer(const char* key)
{
    return VeskKitCore::localizedString(key, "Multipeer");
}

// Each row feeds one peer, one snapshot and the phase observed before it through syncHeaderState.
// The earlier phase decides what "complete" means: after a working phase or a failure it is news
// and shows as complete, while after idle or an earlier complete the card rests, as ready when
// connected and as offline when not.
TEST(SyncHeaderStateTest, TheStateFollowsPairingProfileDeviceAndPhase)
{
    // After the name come the two flags for paired and for having a profile. The first two rows
    // turn off one flag each, and both give setup.
    const SyncHeaderPeer ready{QStringLiteral("Desk"), true, true};
    struct Case {
        const char* what;
        SyncHeaderPeer peer;
        Multipeer::SyncDebugInfo info;
        SyncPhase lastObserved;
        SyncHeaderState expected;
    };
    // The state carries the snapshot's numbers unweighed: "importing" keeps the fraction 0.2
    // beside 3 of 12 files, though 3/12 would be 0.25. Which of them is shown is decided later, in
    // importProgress. A run that names "Laptop" leaves the card for "Desk" at ready, so work with
    // one device never shows on another's card.
    const std::vector<Case> cases = {
        {"not paired, even with a profile", {QStringLiteral("Desk"), false, true}, snapshot("importSongs"), SyncPhase::idle,
         SyncHeaderState::of(Kind::setup)},
        {"paired without a profile", {QStringLiteral("Desk"), true, false}, snapshot("idle"), SyncPhase::idle, SyncHeaderState::of(Kind::setup)},
        {"a snapshot of another device", ready, snapshot("importSongs", true, 1, 2, 0.5, QStringLiteral("Laptop")), SyncPhase::idle,
         SyncHeaderState::of(Kind::ready)},
        {"idle and connected", ready, snapshot("idle"), SyncPhase::idle, SyncHeaderState::of(Kind::ready)},
        {"idle and gone", ready, snapshot("idle", false), SyncPhase::idle, SyncHeaderState::of(Kind::offline)},
        {"an unknown phase rests", ready, snapshot("dancing"), SyncPhase::idle, SyncHeaderState::of(Kind::ready)},
        {"importing", ready, snapshot("importSongs", true, 3, 12, 0.2, QStringLiteral("Desk")), SyncPhase::diff,
         SyncHeaderState::syncing(SyncPhase::importSongs, 0.2, 3, 12)},
        {"sending", ready, snapshot("sendToRemote", true, 0, 4), SyncPhase::idle, SyncHeaderState::syncing(SyncPhase::sendToRemote, std::nullopt, 0, 4)},
        {"complete after working, files received", ready, snapshot("complete", true, 5), SyncPhase::importSongs, SyncHeaderState::complete(5)},
        {"complete after working, nothing received", ready, snapshot("complete", true, 0), SyncPhase::syncPlaylists,
         SyncHeaderState::complete(std::nullopt)},
        {"complete after a failure", ready, snapshot("complete", true, 2), SyncPhase::failed, SyncHeaderState::complete(2)},
        {"complete never seen working", ready, snapshot("complete", true, 5), SyncPhase::idle, SyncHeaderState::of(Kind::ready)},
        {"complete seen before", ready, snapshot("complete", false, 5), SyncPhase::complete, SyncHeaderState::of(Kind::offline)},
        {"failed", ready, snapshot("failed", true, 0, 0, std::nullopt, std::nullopt, QStringLiteral("Disk full")), SyncPhase::diff,
         SyncHeaderState::failed(QStringLiteral("Disk full"))},
    };
    // A failed EXPECT_TRUE prints only false, so the row's text is what tells which case broke.
    for (const Case& c : cases)
        EXPECT_TRUE(syncHeaderState(c.peer, c.info, c.lastObserved) == c.expected) << c.what;
}

// A usable fraction wins over the file counts, the counts serve when there is none, and without
// either there is nothing to draw but a spinner.
TEST(SyncHeaderStateTest, TheRingShowsTheFractionElseTheFilesElseASpinner)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> fraction;
        int received;
        int expected;
        std::optional<double> shown;
    };
    // The fraction 0.4 is kept although 3/12 gives 0.25. Infinity and -1.0 are no usable
    // fractions, so both fall back to 0.25. Too much is cut to a full ring: 1.7 becomes 1.0, and
    // so does 20/12. With no fraction and 0 expected files the result is empty, which also keeps
    // 0/0 from being worked out.
    const std::vector<Case> cases = {{0.4, 3, 12, 0.4},           {std::nullopt, 3, 12, 0.25}, {infinity, 3, 12, 0.25},
                                     {-1.0, 3, 12, 0.25},         {std::nullopt, 0, 0, std::nullopt},
                                     {1.7, 0, 0, 1.0},            {std::nullopt, 20, 12, 1.0}};
    for (const Case& c : cases)
        EXPECT_EQ(importProgress(c.fraction, c.received, c.expected), c.shown) << c.received << "/" << c.expected;

    // Neither a profile nor a time is given here: a syncing state is drawn from its own phase and
    // counts.
    const SyncHeaderDisplay spinning =
        syncHeaderDisplay(SyncHeaderState::syncing(SyncPhase::importSongs, std::nullopt, 0, 0), QStringLiteral("Desk"), {}, {});
    EXPECT_EQ(spinning.leading, SyncHeaderDisplay::Leading::spinner);
    EXPECT_FALSE(spinning.subtitle) << "no detail without expected files";
    EXPECT_FALSE(spinning.button);
    // The infinite fraction passes through the state untouched and is dropped only when the
    // display is made, which then uses 3/12 = 0.25.
    const SyncHeaderDisplay ring =
        syncHeaderDisplay(SyncHeaderState::syncing(SyncPhase::importSongs, infinity, 3, 12), QStringLiteral("Desk"), {}, {});
    EXPECT_EQ(ring.leading, SyncHeaderDisplay::Leading::ring);
    EXPECT_DOUBLE_EQ(ring.progress, 0.25);
    // QString::arg fills the lowest numbered place first, so the files received must come before
    // the files expected.
    EXPECT_EQ(ring.subtitle, multipeer("Sync.Phase.Import.Detail.Formatted").arg(3).arg(12));
    // Other working phases never show a ring.
    EXPECT_EQ(syncHeaderDisplay(SyncHeaderState::syncing(SyncPhase::diff, 0.5, 1, 2), {}, {}, {}).leading,
              SyncHeaderDisplay::Leading::spinner);
}

// Whole displays are compared, so a row also fails when a state shows something extra, such as a
// button while offline.
TEST(SyncHeaderStateTest, EachStateShowsItsTextsAndButton)
{
    // The time is fixed and handed in, so "last synced" is always 300 seconds ago and does not
    // depend on the clock of the machine that runs the test.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    SyncProfile twoWay = SyncProfile::create(QUuid::createUuid(), QStringLiteral("peer"), QStringLiteral("Desk"), SyncMode::bidirectionalAdd,
                                             SyncSourceScope::library(), QString(), false, now);
    twoWay.lastSyncDate = now.addSecs(-300);
    // The mirror is a copy, so it differs from the two-way profile in two things only: its mode,
    // which gives the one-way arrow and title, and the missing date, which leaves the subtitle
    // out.
    SyncProfile mirror = twoWay;
    mirror.mode = SyncMode::mirror;
    mirror.lastSyncDate.reset();
    const QString desk = QStringLiteral("Desk");
    struct Case {
        const char* what;
        SyncHeaderState state;
        std::optional<SyncProfile> profile;
        SyncHeaderDisplay expected;
    };
    // The expected values stand in field order: leading, progress, glyph or icon name, title,
    // subtitle, button. Changing the order of the fields in SyncHeaderDisplay means changing every
    // row. An empty failure reason is replaced by the generic text, while "Disk full" is shown
    // word for word.
    const std::vector<Case> cases = {
        {"setup", SyncHeaderState::of(Kind::setup), twoWay,
         {SyncHeaderDisplay::Leading::none, 0, {}, multipeer("SetUpSync.Header.Prompt.Formatted").arg(desk), std::nullopt, multipeer("SetUpSync.Button")}},
        {"ready without a profile reads as setup", SyncHeaderState::of(Kind::ready), std::nullopt,
         {SyncHeaderDisplay::Leading::none, 0, {}, multipeer("SetUpSync.Header.Prompt.Formatted").arg(desk), std::nullopt, multipeer("SetUpSync.Button")}},
        {"ready both ways", SyncHeaderState::of(Kind::ready), twoWay,
         {SyncHeaderDisplay::Leading::glyph, 0, QStringLiteral("\u21CC"),
          multipeer("SetUpSync.Direction.TwoWay") + ", " + multipeer("SetUpSync.Mode.AddOnly"),
          multipeer("Sync.Status.LastSynced.Formatted").arg(relativeDescription(now.addSecs(-300), now)), multipeer("SetUpSync.Header.SyncNow")}},
        {"ready mirror, never synced", SyncHeaderState::of(Kind::ready), mirror,
         {SyncHeaderDisplay::Leading::glyph, 0, QStringLiteral("\u2192"), multipeer("SetUpSync.Direction.OneWay") + ", " + multipeer("SetUpSync.Mode.Mirror"),
          std::nullopt, multipeer("SetUpSync.Header.SyncNow")}},
        {"complete with songs", SyncHeaderState::complete(7), twoWay,
         {SyncHeaderDisplay::Leading::ring, 1.0, {}, multipeer("Sync.Phase.Complete.Title"), multipeer("Sync.Phase.Complete.Detail.Formatted").arg(7),
          multipeer("SetUpSync.Header.SyncNow")}},
        {"complete with none", SyncHeaderState::complete(std::nullopt), twoWay,
         {SyncHeaderDisplay::Leading::ring, 1.0, {}, multipeer("Sync.Phase.Complete.Title"), std::nullopt, multipeer("SetUpSync.Header.SyncNow")}},
        {"failed without a reason", SyncHeaderState::failed(QString()), twoWay,
         {SyncHeaderDisplay::Leading::icon, 0, QStringLiteral("exclamationmark.triangle.fill"), multipeer("Sync.Phase.Failed.Title"),
          multipeer("Sync.Phase.Failed.Generic"), multipeer("Sync.Action.Retry")}},
        {"failed with one", SyncHeaderState::failed(QStringLiteral("Disk full")), twoWay,
         {SyncHeaderDisplay::Leading::icon, 0, QStringLiteral("exclamationmark.triangle.fill"), multipeer("Sync.Phase.Failed.Title"),
          QStringLiteral("Disk full"), multipeer("Sync.Action.Retry")}},
        {"offline has no button", SyncHeaderState::of(Kind::offline), twoWay,
         {SyncHeaderDisplay::Leading::icon, 0, QStringLiteral("wifi.slash"), multipeer("Sync.Status.Offline.Formatted").arg(desk),
          multipeer("Sync.Status.Offline.Subtitle"), std::nullopt}},
    };
    for (const Case& c : cases) {
        const SyncHeaderDisplay shown = syncHeaderDisplay(c.state, desk, c.profile, now);
        // A missing subtitle is printed as a dash, so it can be told from an empty one in the
        // message.
        EXPECT_EQ(shown, c.expected) << c.what << ": " << shown.title.toStdString() << " / " << shown.subtitle.value_or("-").toStdString();
    }
    // The "ready both ways" row builds its expected subtitle with relativeDescription itself, so
    // it would pass even if that returned nothing. These two checks make sure that there is a text
    // and that five minutes read differently from three days.
    EXPECT_FALSE(relativeDescription(now.addSecs(-300), now).isEmpty());
    EXPECT_NE(relativeDescription(now.addSecs(-300), now), relativeDescription(now.addDays(-3), now));
}

} // namespace SyncHeaderStateTests
