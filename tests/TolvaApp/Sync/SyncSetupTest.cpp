// The sync setup sheet: pairing with a device (its code shown meanwhile), what its controls write into
// the profile, and what it stores when.
#include "FakeSyncScreenLink.h"

#include "Tolva/Sync/NearbySyncScreenLink.h"
#include "Tolva/Sync/SyncAdvancedSection.h"
#include "Tolva/Sync/SyncSetupCards.h"
#include "Tolva/Sync/SyncSetupViewController.h"

#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Nearby/Transport/SyncSupport.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace SyncSetupTests {

using namespace Tolva;
using namespace SyncScreenTests;
using Sync::SyncMode;
using State = SyncSetupViewController::SetupState;

QString multipeer(const char* key) { return VeskKitCore::localizedString(key, "Multipeer"); }

// Handling an event may post further ones, so a single pass could stop halfway through an update.
// Three rounds let such chains finish before the test looks at the sheet.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Clicks the middle of the button and lets the sheet react before returning. The ASSERT leaves
// only this helper, so after a null button the test itself goes on.
void click(QAbstractButton* button)
{
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
}

// Answers a pairing request the way the link would, matched by fingerprint. The outcome must be
// one of the known raw names, because the parsed value is used without a check.
void resolve(FakeSyncScreenLink& link, const Multipeer::Peer& peer, const char* outcome)
{
    emit link.nearby.pairRequestResolved(peer.fingerprint, *Multipeer::pairRequestOutcomeFromRaw(QString::fromLatin1(outcome)));
    settle();
}

// Each sheet is built on the link the fixture holds at that moment. A test that wants another link
// has to replace it before open(), and has to list the devices on it again.
class SyncSetupTest : public ::testing::Test {
protected:
    SyncSetupTest() { link->listed = {other, peer}; }

    // The sheet is shown and not executed, so no dialog loop blocks the test and it can click,
    // emit and look in turn.
    std::unique_ptr<SyncSetupViewController>
    open(SyncSetupViewController::Mode mode = SyncSetupViewController::Mode::setUp)
    {
        auto sheet = std::make_unique<SyncSetupViewController>(peer, mode, link);
        sheet->show();
        settle();
        return sheet;
    }

    QPushButton* button(const SyncSetupViewController& sheet) const { return sheet.bottomBar()->button(); }

    // The markup in the name is deliberate: labels and buttons must show it letter for letter and
    // not as bold text.
    const Multipeer::Peer peer = device(QStringLiteral("Kitchen <b>Mac</b>"), QStringLiteral("aa11"));
    const Multipeer::Peer other = device(QStringLiteral("Attic"), QStringLiteral("bb22"));
    std::shared_ptr<FakeSyncScreenLink> link = std::make_shared<FakeSyncScreenLink>();
};

// Each row asks the device, lets it answer in one way and checks where the sheet ends up. Only an
// accepted request stores the draft and closes the sheet.
TEST_F(SyncSetupTest, PairingShowsTheCodeAndStoresTheDraftOnlyOncePaired)
{
    struct Case {
        const char* outcome;
        bool stillListed;
        State after;
        bool stored;
        bool closed;
    };
    // A refusal depends on whether the device is still listed: if so the user may ask again, if
    // not the device counts as unavailable, just as when it is lost. The state in the "accepted"
    // row is never compared, since the loop moves on once the sheet has closed.
    const std::vector<Case> cases = {
        {"accepted", true, State::waiting, true, true},
        {"declined", true, State::rejected, false, false},
        {"declined", false, State::peerUnavailable, false, false},
        {"cancelled", true, State::idle, false, false},
        {"peerLost", false, State::peerUnavailable, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outcome) + (c.stillListed ? " listed" : " gone"));
        // Commits and pair requests add up on a link, so every row starts with a new one. It does
        // not have the list the fixture's constructor set, so that is given again.
        link = std::make_shared<FakeSyncScreenLink>();
        link->listed = {other, peer};
        auto sheet = open();
        EXPECT_EQ(sheet->state(), State::idle);
        EXPECT_EQ(button(*sheet)->text(), multipeer("SetUpSync.Button"));
        EXPECT_TRUE(button(*sheet)->isEnabled());

        click(button(*sheet));
        EXPECT_EQ(link->pairRequests, std::vector<QString>{peer.fingerprint});
        EXPECT_EQ(sheet->state(), State::waiting);
        // Waiting: the code to compare shows, the form and the button rest, and nothing is stored yet.
        EXPECT_TRUE(sheet->noteLabel()->isVisible());
        EXPECT_TRUE(sheet->noteLabel()->text().contains(QStringLiteral("482 913")));
        EXPECT_FALSE(button(*sheet)->isEnabled());
        EXPECT_TRUE(sheet->bottomBar()->isLoading());
        EXPECT_FALSE(sheet->directionControl()->isEnabled());
        EXPECT_TRUE(link->commits.empty());

        // The list changes without a signal, so the sheet first finds the device gone when the
        // answer arrives. With the signal it would have left the waiting state earlier, and the
        // answer would not be what is tested.
        if (!c.stillListed)
            link->listed = {other};
        resolve(*link, peer, c.outcome);
        EXPECT_EQ(link->commits.size(), c.stored ? 1u : 0u);
        EXPECT_EQ(sheet->isVisible(), !c.closed);
        if (c.closed) {
            EXPECT_EQ(sheet->result(), QDialog::Accepted);
            EXPECT_EQ(link->commits.front().peerUUID, peer.uuid);
            continue;
        }
        EXPECT_EQ(sheet->state(), c.after);
        // After a refusal or a cancelled request the button works again, so the user can ask once
        // more. Only a device that is gone keeps it off.
        EXPECT_EQ(button(*sheet)->isEnabled(), c.after != State::peerUnavailable);
        EXPECT_FALSE(sheet->bottomBar()->isLoading());
        EXPECT_EQ(sheet->noteLabel()->isVisible(), c.after == State::rejected);
        // The form was locked only for the wait. It opens again even when the device is gone,
        // while the button stays off.
        EXPECT_EQ(sheet->directionControl()->isEnabled(), true);
    }
}

// An answer counts only if the sheet is waiting and the fingerprint is that of its own device.
// First an acceptance comes before anything was asked, then one comes for the other device during
// the wait.
TEST_F(SyncSetupTest, AnswersForAnotherDeviceOrWhileNotWaitingChangeNothing)
{
    auto sheet = open();
    resolve(*link, peer, "accepted");
    EXPECT_EQ(sheet->state(), State::idle);
    EXPECT_TRUE(sheet->isVisible());
    click(button(*sheet));
    resolve(*link, other, "accepted");
    EXPECT_EQ(sheet->state(), State::waiting);
    EXPECT_TRUE(link->commits.empty());
}

TEST_F(SyncSetupTest, ADeviceThatGoesOrComesChangesWhatTheButtonOffers)
{
    auto sheet = open();
    // Here the signal is sent, and the sheet has asked for nothing yet. It follows the list both
    // ways: unavailable without the device, and idle again once it is back.
    link->listed = {other};
    emit link->nearby.peerListChanged();
    settle();
    EXPECT_EQ(sheet->state(), State::peerUnavailable);
    EXPECT_FALSE(button(*sheet)->isEnabled());
    EXPECT_TRUE(button(*sheet)->text().contains(QStringLiteral("Kitchen <b>Mac</b>")));
    link->listed = {peer};
    emit link->nearby.peerListChanged();
    settle();
    EXPECT_EQ(sheet->state(), State::idle);
    // Gone while it was asked: it will not answer, so the sheet does not wait for it.
    click(button(*sheet));
    link->listed = {};
    emit link->nearby.peerListChanged();
    settle();
    EXPECT_EQ(sheet->state(), State::peerUnavailable);
    EXPECT_TRUE(link->commits.empty());
}

// Follows the controls through the draft. In the direction control segment 0 is one way and 1 is
// two ways; in the mode control 0 is add only and 1 is mirror.
TEST_F(SyncSetupTest, ANewDeviceOpensTwoWayAndTheOneWayModeIsRemembered)
{
    auto sheet = open();
    EXPECT_EQ(sheet->directionControl()->selected(), 1);
    EXPECT_FALSE(sheet->sourceSection()->isVisible());
    // Two ways can only add, so the mode control is locked on its first segment until a direction
    // is chosen.
    EXPECT_FALSE(sheet->modeControl()->isEnabled());
    EXPECT_EQ(sheet->modeControl()->selected(), 0);
    EXPECT_EQ(sheet->summaryCard()->arrow()->text(), QStringLiteral("\u21CC"));
    EXPECT_EQ(sheet->summaryCard()->leftName()->text(), peer.displayName);
    EXPECT_EQ(sheet->summaryCard()->leftName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->explainer()->label()->text(), multipeer("SetUpSync.Summary.TwoWay.AddOnly"));

    click(sheet->directionControl()->segment(0));
    EXPECT_EQ(sheet->draftProfile().mode, SyncMode::addOnly);
    EXPECT_TRUE(sheet->sourceSection()->isVisible());
    click(sheet->modeControl()->segment(1));
    EXPECT_EQ(sheet->draftProfile().mode, SyncMode::mirror);
    // A mirror from the device: the warning names this computer, the target, twice.
    EXPECT_TRUE(sheet->explainer()->isDestructive());
    EXPECT_EQ(
        sheet->explainer()->label()->text(),
        multipeer("SetUpSync.Summary.OneWay.Mirror.Formatted").arg(QStringLiteral("Desk"), QStringLiteral("Desk")));
    EXPECT_EQ(sheet->summaryCard()->accessibleName(),
              peer.displayName + QStringLiteral(" syncs to Desk, ") + multipeer("SetUpSync.Mode.Mirror"));
    // Two ways replaces mirror in the draft and takes the warning away. The one-way choice is kept
    // aside, so returning to one way gives mirror again and not the add only of the first visit.
    click(sheet->directionControl()->segment(1));
    EXPECT_EQ(sheet->draftProfile().mode, SyncMode::bidirectionalAdd);
    EXPECT_FALSE(sheet->explainer()->isDestructive());
    click(sheet->directionControl()->segment(0));
    EXPECT_EQ(sheet->draftProfile().mode, SyncMode::mirror);
    EXPECT_EQ(sheet->modeControl()->selected(), 1);
    // Closed with Escape: the draft is dropped.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(link->commits.empty());
    EXPECT_TRUE(link->pairRequests.empty());
}

// Runs the sheet with this computer as source, from choosing a playlist through saving to opening
// it again.
TEST_F(SyncSetupTest, ThisDeviceAsSourceAndItsPlaylists)
{
    // With no id of its own, this computer is written into the profile as an empty source. That
    // must still be told from the device's uuid, both in the draft and when the saved profile is
    // opened again.
    link->localId.clear();
    link->local.playlists = {QStringLiteral("Road"), QStringLiteral("Night")};
    link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
    auto sheet = open();
    click(sheet->directionControl()->segment(0));
    // From a device that did not send its library no playlist can be chosen.
    sheet->advancedSection()->toggleExpanded();
    // The click does not stick: with no playlist to name, the switch goes back and the scope
    // remains the whole library.
    click(sheet->advancedSection()->playlistSwitch());
    EXPECT_EQ(sheet->draftProfile().sourceScope, Sync::SyncSourceScope::library());
    EXPECT_FALSE(sheet->advancedSection()->playlistSwitch()->isChecked());
    EXPECT_FALSE(sheet->advancedSection()->pickerButton()->isEnabled());

    click(sheet->sourceControl()->segment(1));
    EXPECT_EQ(sheet->draftProfile().sourcePeerUUID, QString());
    // The left side of the summary is the source, so the names change places with the direction.
    EXPECT_EQ(sheet->summaryCard()->leftName()->text(), QStringLiteral("Desk"));
    // Turning the switch on picks a playlist at once, the first of this library, so the draft
    // never has a playlist scope without a name.
    click(sheet->advancedSection()->playlistSwitch());
    EXPECT_EQ(sheet->draftProfile().sourceScope, Sync::SyncSourceScope::playlist(QStringLiteral("Road")));
    EXPECT_TRUE(sheet->advancedSection()->pickerCard()->isVisible());
    EXPECT_EQ(sheet->advancedSection()->pickerButton()->text(), QStringLiteral("Road"));
    // Back to the device as source: its playlists are still unknown, so the whole library.
    click(sheet->sourceControl()->segment(0));
    EXPECT_EQ(sheet->draftProfile().sourceScope, Sync::SyncSourceScope::library());
    click(sheet->sourceControl()->segment(1));

    // Paired already: stored and sent at once, without asking the device again.
    click(button(*sheet));
    EXPECT_TRUE(link->pairRequests.empty());
    ASSERT_EQ(link->commits.size(), 1u);
    EXPECT_EQ(link->commits[0].sourcePeerUUID, QString());
    EXPECT_FALSE(sheet->isVisible());
    // Opened again, this device is the source.
    auto again = open(SyncSetupViewController::Mode::edit);
    EXPECT_EQ(again->sourceControl()->selected(), 1);
}

// Covers a save that needs the user's consent: refused it changes nothing, and granted it closes
// the sheet.
TEST_F(SyncSetupTest, EditingSavesAndAMirrorTheUserRefusesStaysOpen)
{
    link->stored.insert(peer.uuid, Sync::SyncProfile::create(QUuid::createUuid(), peer.uuid, peer.displayName,
                                                             SyncMode::addOnly, Sync::SyncSourceScope::library(),
                                                             peer.uuid, false, QDateTime::currentDateTimeUtc()));
    link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
    link->holdCommits = true;
    auto sheet = open(SyncSetupViewController::Mode::edit);
    EXPECT_EQ(sheet->windowTitle(), multipeer("SetUpSync.Edit.Title"));
    EXPECT_EQ(button(*sheet)->text(), multipeer("SetUpSync.Save"));
    EXPECT_EQ(sheet->directionControl()->selected(), 0);
    click(sheet->modeControl()->segment(1));
    click(button(*sheet));
    // The user is asked about what a mirror trashes: the sheet waits, and takes no second save.
    EXPECT_FALSE(button(*sheet)->isEnabled());
    // Return takes the same way as the button, so it has to be held back too while the question is
    // open.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(link->commits.empty());
    link->finishCommit(false);
    settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(button(*sheet)->isEnabled());
    // The draft already says mirror, but the stored profile keeps its mode until a commit goes
    // through.
    EXPECT_EQ(link->stored.value(peer.uuid).mode, SyncMode::addOnly);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    link->finishCommit(true);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(link->stored.value(peer.uuid).mode, SyncMode::mirror);
}

// A sheet opened to pair has no purpose once the device is paired some other way, so it closes,
// and the draft is not stored.
TEST_F(SyncSetupTest, PairedByAnotherRoadClosesTheSheetUnlessItWaits)
{
    auto sheet = open();
    link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
    emit link->nearby.peerStatusChanged();
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(link->commits.empty());

    // Already paired when it opened: a status change of another device leaves it open.
    auto paired = open();
    emit link->nearby.peerStatusChanged();
    settle();
    EXPECT_TRUE(paired->isVisible());
}

// Reading the device's library has three outcomes here: playlists, a library without any, and no
// library. The last two both offer nothing, but only the last is a failure and gets a note.
TEST_F(SyncSetupTest, TheDevicesPlaylistsAreAskedForWhenItMayBeTheSource)
{
    // What the device answers, and what the sheet then offers with the device as the source.
    struct Case {
        const char* name;
        std::optional<SyncScreenLink::PeerLibrary> answer;
        SyncSetupViewController::PeerRead after;
        QStringList offered;
        QString count;
        bool noted;
    };
    const SyncScreenLink::PeerLibrary library{{QStringLiteral("Studio"), QStringLiteral("Demos")}, 1876};
    const std::vector<Case> cases = {
        {"sent", library, SyncSetupViewController::PeerRead::read, library.playlists, DisplayUtilities::songsString(1876),
         false},
        {"sent without playlists", SyncScreenLink::PeerLibrary{{}, 3}, SyncSetupViewController::PeerRead::read, {},
         DisplayUtilities::songsString(3), false},
        {"refused or unreadable", std::nullopt, SyncSetupViewController::PeerRead::failed, {},
         multipeer("SetUpSync.Source.Unknown"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link = std::make_shared<FakeSyncScreenLink>();
        link->listed = {other, peer};
        // The answer is held back so that the state in between can be seen; otherwise the sheet
        // might never be caught asking.
        link->holdPeer = true;
        // Trust is enough to ask for the library; a full pairing is not needed.
        link->statuses.insert(peer.fingerprint, Multipeer::Status::trusted);
        auto sheet = open();
        // Two ways take both libraries whole: the device is not asked.
        EXPECT_TRUE(link->peerReads.empty());
        click(sheet->directionControl()->segment(0));
        EXPECT_EQ(link->peerReads, std::vector<QString>{peer.fingerprint});
        EXPECT_EQ(sheet->peerRead(), SyncSetupViewController::PeerRead::asking);
        EXPECT_EQ(sheet->peerCountLabel()->text(), multipeer("SetUpSync.Source.Asking"));
        sheet->advancedSection()->toggleExpanded();
        EXPECT_TRUE(sheet->advancedSection()->playlistsNote()->isVisible());
        EXPECT_EQ(sheet->advancedSection()->playlistsNote()->text(),
                  multipeer("SetUpSync.Playlist.Asking.Formatted").arg(peer.displayName));

        link->answerPeer(c.answer);
        EXPECT_EQ(sheet->peerRead(), c.after);
        EXPECT_EQ(sheet->advancedSection()->availablePlaylists, c.offered);
        EXPECT_EQ(sheet->peerCountLabel()->text(), c.count);
        EXPECT_EQ(sheet->advancedSection()->playlistsNote()->isVisible(), c.noted);
        click(sheet->advancedSection()->playlistSwitch());
        // Turning the switch on takes the first playlist offered, here "Studio". With none offered
        // the scope stays the whole library, whether the list was empty or the read failed.
        const auto scope = c.offered.isEmpty() ? Sync::SyncSourceScope::library()
                                               : Sync::SyncSourceScope::playlist(c.offered.front());
        EXPECT_EQ(sheet->draftProfile().sourceScope, scope);
        EXPECT_EQ(sheet->advancedSection()->pickerButton()->isEnabled(), !c.offered.isEmpty());
        // Going two ways and back does not ask again.
        click(sheet->directionControl()->segment(1));
        click(sheet->directionControl()->segment(0));
        // The answer is kept for as long as the sheet is open, and a failed read is not repeated
        // by a mere change of direction.
        EXPECT_EQ(link->peerReads.size(), 1u);
    }
}

// A device that neither pairs with nor trusts this one would ask its user to share its library: its
// playlists are asked for once it is paired.
TEST_F(SyncSetupTest, AStrangersPlaylistsWaitForThePairing)
{
    link->holdPeer = true;
    // Opened to edit, because in set-up mode the pairing below would close the sheet, as the test
    // of pairing by another road shows.
    auto sheet = open(SyncSetupViewController::Mode::edit);
    click(sheet->directionControl()->segment(0));
    sheet->advancedSection()->toggleExpanded();
    EXPECT_TRUE(link->peerReads.empty());
    EXPECT_EQ(sheet->peerRead(), SyncSetupViewController::PeerRead::notAsked);
    EXPECT_EQ(sheet->advancedSection()->playlistsNote()->text(),
              multipeer("SetUpSync.Playlist.AfterPairing.Formatted").arg(peer.displayName));
    link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
    // The direction was chosen before the pairing, so it is the status change alone that sets off
    // the read, and exactly one.
    emit link->nearby.peerStatusChanged();
    settle();
    EXPECT_EQ(link->peerReads, std::vector<QString>{peer.fingerprint});
}

// The stored profile names a playlist that cannot be checked until the device has answered. The
// test follows that choice through a failed read, a good one and two changes of source.
TEST_F(SyncSetupTest, AChosenPlaylistFollowsTheSourceAndAFailedReadIsAskedAgain)
{
    link->holdPeer = true;
    link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
    link->stored.insert(peer.uuid, Sync::SyncProfile::create(QUuid::createUuid(), peer.uuid, peer.displayName,
                                                             SyncMode::addOnly,
                                                             Sync::SyncSourceScope::playlist(QStringLiteral("Demos")),
                                                             peer.uuid, false, QDateTime::currentDateTimeUtc()));
    link->local.playlists = {QStringLiteral("Road")};
    auto sheet = open(SyncSetupViewController::Mode::edit);
    // A one-way profile from the device asks at once; the chosen playlist waits for the list.
    ASSERT_EQ(link->peerReads.size(), 1u);
    link->answerPeer(std::nullopt);
    EXPECT_EQ(sheet->peerRead(), SyncSetupViewController::PeerRead::failed);
    // A failed read says nothing about which playlists exist, so the stored choice is left alone.
    EXPECT_EQ(sheet->draftProfile().sourceScope, Sync::SyncSourceScope::playlist(QStringLiteral("Demos")));

    // Choosing the device again asks once more; an answer the sheet no longer waits for is dropped.
    click(sheet->sourceControl()->segment(0));
    ASSERT_EQ(link->peerReads.size(), 2u);
    EXPECT_EQ(sheet->peerRead(), SyncSetupViewController::PeerRead::asking);
    link->answerPeer(SyncScreenLink::PeerLibrary{{QStringLiteral("Studio"), QStringLiteral("Demos")}, 12});
    // "Demos" is second in the answer and is still the one shown: a choice found in the list wins
    // over the first entry.
    EXPECT_EQ(sheet->advancedSection()->pickerButton()->text(), QStringLiteral("Demos"));
    EXPECT_FALSE(sheet->advancedSection()->pickerCard()->isHidden());

    // This library lacks the device's playlist: its first takes the place; back, the device's first.
    click(sheet->sourceControl()->segment(1));
    EXPECT_EQ(sheet->draftProfile().sourceScope, Sync::SyncSourceScope::playlist(QStringLiteral("Road")));
    // The sheet does not remember "Demos". The choice is "Road" by now, which the device lacks, so
    // its first playlist "Studio" is taken.
    click(sheet->sourceControl()->segment(0));
    EXPECT_EQ(sheet->draftProfile().sourceScope, Sync::SyncSourceScope::playlist(QStringLiteral("Studio")));
    EXPECT_EQ(link->peerReads.size(), 2u);
    click(button(*sheet));
    ASSERT_EQ(link->commits.size(), 1u);
    EXPECT_EQ(link->commits[0].sourceScope, Sync::SyncSourceScope::playlist(QStringLiteral("Studio")));
}

// Turns a library as it is sent into what the sheet offers, leaving out what a user would not know
// by name.
TEST(SyncSetupLibraryTest, ADevicesLibraryOffersItsNamedPlaylistsAndCountsItsVisibleSongs)
{
    LibraryWirePayload library;
    SongWireEntry shown;
    SongWireEntry hidden;
    hidden.isHidden = true;
    // Songs come in groups, and the count runs over all of them: one of two is visible in the
    // first and one in the second, which makes 2. The song inside "Studio" below is not counted
    // again.
    library.sortedSongs = {{shown, hidden}, {shown}};
    const QString builtIn = *Multipeer::builtInListNames().begin();
    // The nameless playlist and the built-in one are dropped from the middle of the list, and the
    // other two keep their order.
    library.playlists = {{QStringLiteral("Studio"), {shown}}, {QString(), {}}, {builtIn, {}}, {QStringLiteral("Demos"), {}}};
    const SyncScreenLink::PeerLibrary read = setupPeerLibrary(library);
    EXPECT_EQ(read.playlists, (QStringList{QStringLiteral("Studio"), QStringLiteral("Demos")}));
    EXPECT_EQ(read.songCount, 2);
}

TEST(SyncSetupComponentsTest, TheSummaryReadsAsOneSentence)
{
    struct Case {
        const char* arrow;
        const char* verb;
    };
    // The arrow in the state picks the words, because a screen reader cannot say a glyph usefully.
    // An arrow it does not know, such as "~", falls back to the neutral "syncs with".
    for (const Case& c :
         std::vector<Case>{{"\u21CC", "syncs both ways with"}, {"\u2192", "syncs to"}, {"~", "syncs with"}}) {
        // The arrows lie outside Latin-1 and must be read as UTF-8, while the verbs are plain
        // ASCII.
        const SyncSummaryCardView::State state{{}, QStringLiteral("Attic"), QString::fromUtf8(c.arrow),
                                               {}, QStringLiteral("Desk"),  QStringLiteral("Add Only")};
        EXPECT_EQ(SyncSummaryCardView::accessibleText(state),
                  QStringLiteral("Attic %1 Desk, Add Only").arg(QString::fromLatin1(c.verb)));
    }
}

// Tests the two parts without a sheet around them. The playlist picker offers only what it was
// given, and the bar passes a tap on only when it may.
TEST(SyncSetupComponentsTest, ThePlaylistPickerAndTheBarTakeOnlyWhatTheyMay)
{
    SyncAdvancedSection section;
    int folds = 0;
    section.onLayoutChanged = [&] { ++folds; };
    section.toggleExpanded();
    section.toggleExpanded();
    // Opening and closing each report a layout change, so whoever holds the section can fit its
    // size both times.
    EXPECT_EQ(folds, 2);
    // The section is enabled here, so the picker that is off below is off for want of playlists
    // and nothing else.
    section.setEnabled(true);
    section.updatePlaylistPicker();
    EXPECT_EQ(section.pickerButton()->text(), multipeer("SetUpSync.Playlist.Picker.None"));
    EXPECT_FALSE(section.pickerButton()->isEnabled());
    EXPECT_EQ(section.pickerButton()->menu(), nullptr);
    section.availablePlaylists = {QStringLiteral("Road"), QStringLiteral("Night")};
    // The button and its menu are brought up to date by this call, so it follows each change of
    // the list.
    section.updatePlaylistPicker();
    EXPECT_EQ(section.pickerButton()->text(), QStringLiteral("Road"));
    ASSERT_NE(section.pickerButton()->menu(), nullptr);
    QString chosen;
    section.onPlaylistSelected = [&](const QString& name) { chosen = name; };
    const QList<QAction*> actions = section.pickerButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    // The button already reads "Road", but no entry is ticked: the first name is only shown in
    // place of a choice until one is made.
    EXPECT_FALSE(actions[0]->isChecked());
    actions[1]->trigger();
    EXPECT_EQ(chosen, QStringLiteral("Night"));
    EXPECT_EQ(section.pickerButton()->text(), QStringLiteral("Night"));

    SyncBottomActionBar bar;
    int taps = 0;
    bar.onTap = [&] { ++taps; };
    // The flags after the text are enabled and loading. A bar that is loading ignores the tap even
    // though it is enabled, a disabled one ignores it too, and only enabled without loading lets
    // the single tap through.
    bar.configure(QStringLiteral("Go"), true, true);
    bar.submitIfPossible();
    bar.configure(QStringLiteral("Go"), false, false);
    bar.submitIfPossible();
    EXPECT_EQ(taps, 0);
    bar.configure(QStringLiteral("Go"), true, false);
    bar.submitIfPossible();
    EXPECT_EQ(taps, 1);
}

} // namespace SyncSetupTests
