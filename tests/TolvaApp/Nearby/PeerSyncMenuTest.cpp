// A paired device's sync entries: which way is ticked, when "Sync Now" is offered, a way chosen kept
// and sent to the device, and mirroring kept only once the user agreed to what it trashes.
#include "Tolva/Nearby/PeerSyncMenu.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "Support/HeardNotices.h"
#include "TolvaCore/Sync/LibrarySynchronizer.h"
#include "TolvaCore/Sync/SyncHandshake.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"
#include "TolvaCore/Sync/SyncRunFakes.h"

#include "Support/VirtualTime.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Graphics/MenuItem.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace PeerSyncMenuCases {

using namespace SyncRunFakes;
using Multipeer::MessageKind;

// Keeps the alerts it is shown; the test presses their buttons.
class KeptAlerts final : public AlertPresenting {
public:
    // Stores a copy and returns at once, so an alert stays unanswered until the test calls press.
    void presentOnTop(const AlertDescription& alert) override { shown.push_back(alert); }
    // Runs the action of the buttons with this style in the latest alert. At least one alert must
    // have been shown, which is why the tests assert that first. A button without an action is
    // passed over, so pressing it changes nothing.
    void press(AlertDescription::Button::Style style)
    {
        for (const AlertDescription::Button& button : shown.back().buttons)
            if (button.style == style && button.action)
                button.action();
    }
    std::vector<AlertDescription> shown;
};

// An entry of the menu as the user sees it, inline groups opened.
struct Entry {
    QString title;
    bool ticked = false;
    bool enabled = true;
    // Shared, so the item outlives the menu it was read from and its action can still be run.
    std::shared_ptr<VeskKitCore::MenuItem> item;
};

// Walks the menu depth first, so the entries of a group land where the group stood and the order
// is the one on screen. A group's own title adds no entry, and a child that is neither item nor
// menu is skipped.
std::vector<Entry> flattened(const VeskKitCore::Menu::Children& children)
{
    std::vector<Entry> entries;
    for (const auto& child : children) {
        if (const auto item = std::dynamic_pointer_cast<VeskKitCore::MenuItem>(child))
            entries.push_back({item->title, item->isSelected, !item->hasAttribute(VeskKitCore::MenuElement::Attribute::disabled), item});
        else if (const auto menu = std::dynamic_pointer_cast<VeskKitCore::Menu>(child))
            for (Entry& entry : flattened(menu->children))
                entries.push_back(std::move(entry));
    }
    return entries;
}

class PeerSyncMenuTest : public testing::Test {
protected:
    // Starting state for each test: the device "THERE" is already paired, and this library holds
    // songs A and B.
    PeerSyncMenuTest()
    {
        link->paired.insert(QStringLiteral("THERE"));
        local->songs = localSongs({QStringLiteral("A"), QStringLiteral("B")});
    }
    // Drains outstanding work while the members still exist; they are destroyed only after this
    // body has run.
    ~PeerSyncMenuTest() override { settle(); }

    // Work can hop between the virtual clock's queue and background threads, so one pass of each
    // isn't enough. Each round runs what is queued and then waits for the background, and the last
    // runPending picks up what the fourth wait left queued.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            time.runPending();
            VeskKitCore::waitForBackgroundWork();
        }
        time.runPending();
    }

    // Builds the menu afresh on every call, so ticks and enabled states reflect the profiles and
    // the run at that moment.
    std::vector<Entry> entries() { return flattened(PeerSyncMenu::entries(partner(), parts)); }
    // Returns the first entry with this title. If there is none, the test is marked failed and an
    // Entry with a null item comes back, which lets pick do nothing instead of crashing.
    Entry entry(const QString& title)
    {
        for (const Entry& each : entries())
            if (each.title == title)
                return each;
        ADD_FAILURE() << "no entry " << title.toStdString();
        return {};
    }
    // Runs the item's action directly, without looking at whether the entry is enabled; tests
    // check that separately.
    void pick(const QString& title)
    {
        if (const auto item = entry(title).item)
            item->action(*item);
    }
    std::optional<SyncProfile> kept() { return profiles->profileFor(QStringLiteral("THERE")); }

    // Declaration order is construction order here: the storage needs the folder, the synchronizer
    // needs link, local and profiles, and the handshake and parts need those in turn. Destruction
    // runs the other way, so the virtual time goes last.
    TestSupport::VirtualTime time;
    QTemporaryDir folder;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<FakeLocal> local = std::make_shared<FakeLocal>();
    std::shared_ptr<SyncProfileStorage> profiles = SyncProfileStorage::open(folder.filePath(QStringLiteral("profiles.json")));
    std::shared_ptr<LibrarySynchronizer> synchronizer = LibrarySynchronizer::make(link, local, profiles);
    // The lambda supplies this device's own identifier, "HERE", the counterpart of the partner's
    // "THERE".
    std::shared_ptr<SyncHandshake> handshake =
        std::make_shared<SyncHandshake>(SyncHandshake::Parts{link, profiles, synchronizer, [] { return QStringLiteral("HERE"); }});
    std::shared_ptr<KeptAlerts> keptAlerts = std::make_shared<KeptAlerts>();
    KeptAlerts& alerts = *keptAlerts;
    PeerSyncMenu::Parts parts{handshake, profiles, synchronizer, {}, keptAlerts};
    TestSupport::HeardNotices heard;
    const std::vector<Notice>& notices = heard.all();
};

TEST_F(PeerSyncMenuTest, TheWayKeptIsTickedAndSyncNowWaitsForAProfileAndForARunToEnd)
{
    struct Case {
        const char* name;
        std::optional<SyncProfile> profile;
        QString ticked; // empty: none
    };
    const Case cases[] = {
        {"no profile", std::nullopt, {}},
        {"adding from the device", profileOf(SyncMode::addOnly), QStringLiteral("Add Only")},
        {"mirroring the device", profileOf(SyncMode::mirror), QStringLiteral("Mirror")},
        {"both ways", profileOf(SyncMode::bidirectionalAdd), QStringLiteral("Both Ways")},
        // The device keeps this library in step: none of the ways kept here.
        {"this library is the source", profileOf(SyncMode::mirror, SyncSourceScope::library(), QStringLiteral("HERE")), {}},
    };
    for (const Case& c : cases) {
        // The storage is shared by all cases, so the profile of the previous one must go first;
        // otherwise "this library is the source" would not start clean.
        profiles->removeProfile(QStringLiteral("THERE"));
        if (c.profile)
            profiles->update(*c.profile);
        QStringList ticked;
        QStringList titles;
        for (const Entry& each : entries()) {
            titles << each.title;
            if (each.ticked)
                ticked << each.title;
        }
        // The same four entries appear in every case, even with no profile: "Sync Now" is then
        // disabled, not removed.
        EXPECT_EQ(titles, (QStringList{"Sync Now", "Both Ways", "Add Only", "Mirror"})) << c.name;
        EXPECT_EQ(ticked, c.ticked.isEmpty() ? QStringList() : QStringList{c.ticked}) << c.name;
        // Any profile is enough, including the one with "HERE" as its source, where no way is
        // ticked but a sync can still be started.
        EXPECT_EQ(entry(QStringLiteral("Sync Now")).enabled, c.profile.has_value()) << c.name;
    }
    // A run under way: no second one from here.
    profiles->update(profileOf(SyncMode::addOnly));
    // There is no settle after this, so the run is still under way when the menu is built again.
    pick(QStringLiteral("Sync Now"));
    ASSERT_TRUE(synchronizer->isRunning());
    EXPECT_FALSE(entry(QStringLiteral("Sync Now")).enabled);

    // Without the sync parts running there is nothing to offer.
    EXPECT_TRUE(PeerSyncMenu::entries(partner(), {}).empty());
}

TEST_F(PeerSyncMenuTest, AWayChosenIsKeptWithTheDeviceAsItsSourceAndSentToIt)
{
    // Neither of these ways asks a question, so the profile is expected right after the pick,
    // without an alert or a settle.
    for (const auto& [title, mode] : {std::pair{QStringLiteral("Add Only"), SyncMode::addOnly},
                                      std::pair{QStringLiteral("Both Ways"), SyncMode::bidirectionalAdd}}) {
        // The link records across both passes. Without clearing, the second pass would find two
        // messages and read the arguments of the first.
        link->sent.clear();
        link->arguments.clear();
        pick(title);
        ASSERT_TRUE(kept()) << title.toStdString();
        EXPECT_EQ(kept()->mode, mode);
        EXPECT_EQ(kept()->sourcePeerUUID, QStringLiteral("THERE"));
        ASSERT_EQ(link->sent, std::vector<MessageKind>{MessageKind::syncProfileUpdate});
        // Reads the sent text back through SyncProfile, so the check covers what the device would
        // parse and not just that a message left.
        const QJsonObject sent = QJsonDocument::fromJson(link->arguments.front().value_or(QString()).toUtf8()).object();
        EXPECT_EQ(SyncProfile::fromJson(sent).mode, mode);
    }
    EXPECT_EQ(profiles->allProfiles().size(), 1u) << "one profile per device, changed in place";
}

TEST_F(PeerSyncMenuTest, MirroringIsKeptOnlyOnceTheUserAgreedToTheSongsItWouldTrash)
{
    const auto remote = libraryOf(remoteSongs({QStringLiteral("A"), QStringLiteral("C")}));
    // Cancel comes first on purpose: it must leave no profile and nothing sent, which the second
    // pass relies on. The other order would start the second pass with a kept profile and a
    // message already in the link.
    for (const auto answer : {AlertDescription::Button::Style::cancel, AlertDescription::Button::Style::destructive}) {
        pick(QStringLiteral("Mirror"));
        ASSERT_TRUE(link->manifestAsked);
        // Answering without a manifest makes the comparison ask for the whole library, which the
        // next assertion waits for.
        link->manifestAsked(std::nullopt);
        ASSERT_TRUE(link->libraryAsked);
        // The device has A and C, this library A and B. Only B is missing there, so the count in
        // the alert is 1; C would be an addition and doesn't count.
        link->libraryAsked(remote, false);
        settle();
        ASSERT_FALSE(alerts.shown.empty());
        // B is here only: one song would go.
        EXPECT_TRUE(alerts.shown.back().message.startsWith(QStringLiteral("1 songs"))) << alerts.shown.back().message.toStdString();
        EXPECT_TRUE(alerts.shown.back().title.contains(QStringLiteral("Kitchen")));
        EXPECT_TRUE(link->sent.empty()) << "nothing is sent before the answer";
        alerts.press(answer);
        const bool agreed = answer == AlertDescription::Button::Style::destructive;
        EXPECT_EQ(kept().has_value(), agreed);
        EXPECT_EQ(link->sent.size(), agreed ? 1u : 0u);
    }
    EXPECT_EQ(kept()->mode, SyncMode::mirror);
    // Asking changed nothing here.
    EXPECT_TRUE(local->deleted.empty());
    EXPECT_TRUE(link->fetched.isEmpty());
    EXPECT_TRUE(link->reports.empty());
}

TEST_F(PeerSyncMenuTest, ACommittedProfileTellsWhetherItWasKept)
{
    const auto remote = libraryOf(remoteSongs({QStringLiteral("A")}));
    // Only the source varies: "HERE" makes the device follow this library, "THERE" makes this
    // library follow the device and so can trash songs here.
    const auto mirrorOf = [](const QString& source) {
        return SyncProfile::create(QUuid::createUuid(), QStringLiteral("THERE"), QStringLiteral("Kitchen"), SyncMode::mirror,
                                   Sync::SyncSourceScope::library(), source, false, QDateTime::currentDateTimeUtc());
    };
    // A mirror of this library trashes nothing here: kept at once, no question.
    std::vector<bool> told;
    // The callback has to fire before commit returns, since nothing is settled before told is
    // checked.
    PeerSyncMenu::commit(partner(), mirrorOf(QStringLiteral("HERE")), parts, [&](bool kept) { told.push_back(kept); });
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(alerts.shown.empty());
    // A mirror of the device: as the user answers.
    for (const auto answer : {AlertDescription::Button::Style::cancel, AlertDescription::Button::Style::destructive}) {
        told.clear();
        PeerSyncMenu::commit(partner(), mirrorOf(QStringLiteral("THERE")), parts, [&](bool kept) { told.push_back(kept); });
        ASSERT_TRUE(link->manifestAsked);
        link->manifestAsked(std::nullopt);
        ASSERT_TRUE(link->libraryAsked);
        link->libraryAsked(remote, false);
        settle();
        // By now the comparison is done and the alert is up, so an empty list shows that the
        // callback waits for the button and not for the comparison.
        EXPECT_TRUE(told.empty()) << "nothing is told before the answer";
        ASSERT_FALSE(alerts.shown.empty());
        alerts.press(answer);
        EXPECT_EQ(told, std::vector<bool>{answer == AlertDescription::Button::Style::destructive});
    }
    // The first commit had stored "HERE" as the source, so reading "THERE" shows that the agreed
    // profile replaced it.
    EXPECT_EQ(kept()->sourcePeerUUID, QStringLiteral("THERE"));
    // With nobody to ask, a mirror of the device is not kept.
    told.clear();
    // Emptied so that the last check can prove that no further alert was shown.
    alerts.shown.clear();
    // A copy, so dropping its alerts leaves the fixture's own parts untouched.
    PeerSyncMenu::Parts unasked = parts;
    unasked.alerts.reset();
    PeerSyncMenu::commit(partner(), mirrorOf(QStringLiteral("THERE")), unasked, [&](bool kept) { told.push_back(kept); });
    link->manifestAsked(std::nullopt);
    link->libraryAsked(remote, false);
    settle();
    // The callback still fires, exactly once and with false, so a caller isn't left waiting when
    // no question can be put.
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(PeerSyncMenuTest, AMirrorThatCannotBeComparedIsToldAndNothingIsKept)
{
    pick(QStringLiteral("Mirror"));
    link->manifestAsked(std::nullopt);
    // No library and a true flag stand for a declined request, unlike the false passed with a
    // library in the tests above.
    link->libraryAsked(nullptr, true);
    settle();
    // Without the device's songs there is no count to agree to, so a notice takes the place of the
    // question.
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(kept());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().kind, Notice::Kind::requestRefused);
    EXPECT_TRUE(notices.front().text.contains(QStringLiteral("Kitchen")));
    // The reason travels in the detail, apart from the text that names the device.
    EXPECT_EQ(notices.front().detail, QStringLiteral("Library request declined"));
}

} // namespace PeerSyncMenuCases
