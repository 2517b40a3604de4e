// Restore and subscribe over the link: who is served, answers nobody asked for, and a user-state frame
// carrying only what was asked and allowed.
#include "TolvaCore/Sync/PeerRestoreLink.h"

#include "Support/VirtualTime.h"
#include "SyncRunFakes.h"

#include "TolvaCore/Library/Export/LibraryJSONWriter.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <gtest/gtest.h>

namespace PeerRestoreLinkCases {

using namespace SyncRunFakes;
using Multipeer::MessageKind;
using Multipeer::MessageClass;

// The library text of one favourite song played 7 times, with its user state or without.
QByteArray libraryTextOf(bool withUserState)
{
    // The song has its like and its 7 plays in both cases. Only the flag given to the writer
    // decides whether they reach the text, so the two texts differ in user state and not in the
    // song.
    const SongPtr song = SyncRunFakes::song(QStringLiteral("a.mp3"), QStringLiteral("A"));
    song->setFavorite(true);
    song->setPlayCount(7);
    LibraryJSONContent content;
    content.generatedAt = QDateTime::currentDateTimeUtc();
    content.artistSections = {{}};
    content.albumSections = {{}};
    content.songSections = {{song}};
    return LibraryJSONWriter::writeDocument(content, withUserState);
}

// Stands in for the app around the link. Tests set the device's standing and the user's answer
// beforehand, then read what the link sent and asked.
class FakePort final : public RestoreLinkPort {
public:
    Multipeer::Status status(const Multipeer::Peer&) override { return standing; }
    // Only the kind is kept, so checks on this list say nothing about the receiver or the
    // argument. Frames go to a list of their own, which means the order between a message and a
    // frame is not recorded either.
    void send(MessageKind kind, const Multipeer::Peer&, const std::optional<QString>&) override { sent.push_back(kind); }
    void sendData(const QByteArray& frame, const Multipeer::Peer&) override { frames.push_back(frame); }
    // Answers before returning, so the link's callback runs while the link is still inside its
    // call to the port.
    void askUserState(const Multipeer::Peer&, UserStateCategories categories, std::function<void(bool)> answer) override
    {
        asked = categories;
        answer(allow);
    }
    QByteArray libraryText(bool withUserState) override { return libraryTextOf(withUserState); }

    Multipeer::Status standing = Multipeer::Status::paired;
    bool allow = true;
    // Stays empty until the link asks, which tells "never asked" apart from "asked with no
    // categories".
    std::optional<UserStateCategories> asked;
    std::vector<MessageKind> sent;
    std::vector<QByteArray> frames;
};

class PeerRestoreLinkTest : public testing::Test {
protected:
    // Work can hop between the event loop and background threads, and either may queue more for
    // the other. Each round runs the posted work and then waits for the background, and the last
    // runPending delivers what the final background job posted. A longer chain of hops would need
    // more rounds.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            time.runPending();
            VeskKitCore::waitForBackgroundWork();
        }
        time.runPending();
    }
    // The link must report the message as its own even when it then ignores it, as with a request
    // from an unknown device or a grant nobody waits for. Settling here lets callers check results
    // straight after the call.
    void receive(MessageKind kind, std::optional<QString> argument = std::nullopt)
    {
        EXPECT_TRUE(link->message(partner(), {kind, std::move(argument)}));
        settle();
    }

    // Declared first, so virtual time exists before the link is made and outlives the port and
    // link members.
    TestSupport::VirtualTime time;
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
    // Built on the port above. A test that swaps the port must make a new link as well, or the
    // link would go on using the old one.
    std::shared_ptr<PeerRestoreLink> link = std::make_shared<PeerRestoreLink>(port);
};

// Only paired and trusted devices get a frame. Requests that may not be served, or make no sense,
// are dropped without a reply; only the user's own refusal sends an answer back.
TEST_F(PeerRestoreLinkTest, OnlyAPairedOrTrustedDeviceIsServed)
{
    using S = Multipeer::Status;
    struct Case {
        const char* name;
        S standing;
        MessageKind request;
        std::optional<QString> argument;
        bool allow;
        bool frameSent;
        std::vector<MessageKind> answers;
    };
    const QString both = Multipeer::RestoreUserStateCategories{true, true}.encoded();
    const QString none = Multipeer::RestoreUserStateCategories{false, false}.encoded();
    // The refused rows keep allow at true wherever the user's answer is not the point. If the link
    // skipped the check on standing or argument, the port would agree and a frame would go out,
    // failing the row.
    const Case cases[] = {
        {"snapshot, paired", S::paired, MessageKind::restoreLibraryRequest, std::nullopt, true, true, {}},
        {"snapshot, trusted", S::trusted, MessageKind::restoreLibraryRequest, std::nullopt, true, true, {}},
        {"snapshot, unknown", S::none, MessageKind::restoreLibraryRequest, std::nullopt, true, false, {}},
        {"snapshot, blocked", S::blocked, MessageKind::restoreLibraryRequest, std::nullopt, true, false, {}},
        {"user state, allowed", S::paired, MessageKind::restoreUserStateRequest, both, true, true, {}},
        {"user state, declined", S::paired, MessageKind::restoreUserStateRequest, both, false, false,
         {MessageKind::restoreUserStateDeclined}},
        {"user state, unknown device", S::none, MessageKind::restoreUserStateRequest, both, true, false, {}},
        {"user state, no categories", S::paired, MessageKind::restoreUserStateRequest, none, true, false, {}},
        {"user state, no argument", S::paired, MessageKind::restoreUserStateRequest, std::nullopt, true, false, {}},
        {"user state, not JSON", S::paired, MessageKind::restoreUserStateRequest, QStringLiteral("yes"), true, false, {}},
    };
    for (const Case& c : cases) {
        // A new port and link for each row, so that frames and answers from an earlier row cannot
        // satisfy or spoil a later one.
        port = std::make_shared<FakePort>();
        link = std::make_shared<PeerRestoreLink>(port);
        // Set after the link is built, so the standing must be looked up when the request arrives
        // and not remembered from construction.
        port->standing = c.standing;
        port->allow = c.allow;
        receive(c.request, c.argument);
        EXPECT_EQ(!port->frames.empty(), c.frameSent) << c.name;
        // The whole list is compared, so an unexpected extra answer fails the row as much as a
        // missing one.
        EXPECT_EQ(port->sent, c.answers) << c.name;
    }
}

// Asks for favorites alone while the user would allow everything, so the request itself has to
// limit both the question put to the user and the frame.
TEST_F(PeerRestoreLinkTest, TheUserStateCarriesOnlyTheCategoriesAsked)
{
    receive(MessageKind::restoreUserStateRequest, Multipeer::RestoreUserStateCategories{true, false}.encoded());
    ASSERT_EQ(port->frames.size(), 1u);
    // Must stop the test here if nothing was asked, since the next lines dereference the optional.
    ASSERT_TRUE(port->asked);
    EXPECT_TRUE(port->asked->favorites);
    EXPECT_FALSE(port->asked->playHistory);
    ASSERT_TRUE(PeerFrames::hasFrameMagic(port->frames[0], PeerFrames::userStateMagic));
    // Read back as the asking device reads it: no play counts travel.
    std::shared_ptr<const PortableLibrary> received;
    // The same link now plays the asking device. The request has to come before the frame, because
    // a user-state frame without an open request is dropped and the callback would never run.
    link->requestUserState(partner(), {true, false}, [&](std::shared_ptr<const PortableLibrary> library, bool) { received = library; });
    EXPECT_TRUE(link->frame(partner(), MessageClass::userStateFrame, port->frames[0]));
    settle();
    ASSERT_TRUE(received);
    ASSERT_EQ(received->songs().size(), 1u);
    EXPECT_TRUE(received->songs()[0]->isFavorite());
    // The source song has 7 plays. The count was left out of the frame, so the song read back has
    // 0.
    EXPECT_EQ(received->songs()[0]->playCount(), 0);
}

// Each request waits for one answer, and that answer closes it. Restore, snapshot, user state and
// subscribe are gone through in turn on the same link.
TEST_F(PeerRestoreLinkTest, AnswersAreTakenOnceAndOnlyWhenAsked)
{
    std::vector<bool> restores;
    receive(MessageKind::restoreGranted);
    EXPECT_TRUE(restores.empty());
    link->requestRestore(partner(), [&](bool granted) { restores.push_back(granted); });
    // Checked without settling, so the request must go out during the call itself. The single
    // entry also shows that the stray grant before it drew no reply.
    EXPECT_EQ(port->sent, std::vector<MessageKind>{MessageKind::restoreRequest});
    receive(MessageKind::restoreGranted);
    receive(MessageKind::restoreDeclined);
    // The decline comes after the grant has closed the request, so it must not call back a second
    // time with false.
    EXPECT_EQ(restores, std::vector<bool>{true});

    // A snapshot nobody asked for is not even read; one asked for completes once.
    int snapshots = 0;
    const QByteArray frame = PeerFrames::restoreSnapshotFrame(libraryTextOf(false));
    // True means the link took the frame as its own, not that it was used: no request is open yet.
    EXPECT_TRUE(link->frame(partner(), MessageClass::restoreSnapshotFrame, frame));
    // The sum shows count and outcome at once: one completion with a library gives 1, two give 2,
    // and a completion without a library adds 100.
    link->requestSnapshot(partner(), [&](std::shared_ptr<const PortableLibrary> library) { snapshots += library ? 1 : 100; });
    link->frame(partner(), MessageClass::restoreSnapshotFrame, frame);
    // The second copy arrives before anything has settled, so the request must be closed when the
    // first frame is taken and not only once its library has been read.
    link->frame(partner(), MessageClass::restoreSnapshotFrame, frame);
    settle();
    EXPECT_EQ(snapshots, 1);

    // Declined user state, then its late frame: dropped.
    std::vector<bool> declines;
    // Here the second argument tells a refusal from other endings that also bring no library.
    link->requestUserState(partner(), {true, true}, [&](std::shared_ptr<const PortableLibrary> library, bool declined) {
        EXPECT_FALSE(library);
        declines.push_back(declined);
    });
    receive(MessageKind::restoreUserStateDeclined);
    // The frame itself is valid and carries full user state. It is dropped only because the
    // decline already closed the request.
    link->frame(partner(), MessageClass::userStateFrame, PeerFrames::userStateFrame(libraryTextOf(true), {true, true}));
    settle();
    EXPECT_EQ(declines, std::vector<bool>{true});

    // The device leaves: what waits on it ends with nothing.
    std::vector<bool> subscribes;
    link->requestSubscribe(partner(), [&](bool granted) { subscribes.push_back(granted); });
    // Ends the waiting request with false. The grant that follows finds nothing open, so the list
    // must still hold a single entry.
    link->peerDisconnected(partner());
    receive(MessageKind::subscribeGranted);
    EXPECT_EQ(subscribes, std::vector<bool>{false});
}

} // namespace PeerRestoreLinkCases
