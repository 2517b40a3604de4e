// Liking songs sets every song's flag, and the first like explains itself once, never again in a later run.
#include "CoreTestSupport.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

using namespace CoreTest;

namespace {

// Checks that LibraryActions sets flags on songs and explains likes once. The actions get a
// presenter that records alerts instead of showing them, so the tests can count and read them.
// Whether the explanation was already given is kept in a stored default, which the tests read and
// also set beforehand to stand for an earlier run.
class RecordingPresenter final : public AlertPresenting {
public:
    std::vector<AlertDescription> shown;
    void presentOnTop(const AlertDescription& alert) override { shown.push_back(alert); }
};

class LibraryActionsTest : public CoreFixture {
protected:
    std::shared_ptr<RecordingPresenter> alerts = std::make_shared<RecordingPresenter>();
    // Refers to the object alerts owns, so alerts has to be declared first: members are
    // initialised in the order of declaration.
    RecordingPresenter& presenter = *alerts;
    LibraryActions actions{alerts};
};

TEST_F(LibraryActionsTest, SetsTheFlagOfEverySong)
{
    const SongList songs{makeSong("A"), makeSong("B")};
    actions.setFavorite(true, songs);
    actions.setHidden(true, songs);
    actions.setSkipWhenShuffling(true, {songs[1]});
    EXPECT_TRUE(songs[0]->isFavorite() && songs[1]->isFavorite());
    EXPECT_TRUE(songs[0]->isHidden() && songs[1]->isHidden());
    EXPECT_FALSE(songs[0]->skipWhenShuffling());
    EXPECT_TRUE(songs[1]->skipWhenShuffling());
}

TEST_F(LibraryActionsTest, TheFirstFavoriteCallExplainsLikesOnceEvenForNoSongsOrAnUnlike)
{
    // The other two flags must not use up or trigger the explanation.
    actions.setHidden(true, {makeSong("A")});
    actions.setSkipWhenShuffling(true, {makeSong("A")});
    EXPECT_TRUE(presenter.shown.empty());

    // The call itself counts, not its effect: no songs and an unlike still bring the alert.
    actions.setFavorite(false, {});
    ASSERT_EQ(presenter.shown.size(), 1u);
    const AlertDescription& alert = presenter.shown.front();
    EXPECT_EQ(alert.title, "You Liked a Song");
    EXPECT_EQ(alert.message, "Liked songs are collected in the Liked Songs list.");
    ASSERT_EQ(alert.buttons.size(), 1u);
    EXPECT_EQ(alert.buttons[0].title, "Great");
    EXPECT_EQ(alert.buttons[0].style, AlertDescription::Button::Style::cancel);
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(DefaultsKey::didShowFirstLikeAlert()));

    actions.setFavorite(true, {makeSong("B")});
    // Still one, although this is the first call that really likes a song.
    EXPECT_EQ(presenter.shown.size(), 1u);
}

TEST_F(LibraryActionsTest, AnAlertShownInAnEarlierRunIsNotShownAgain)
{
    VeskKitCore::Defaults::setBool(true, DefaultsKey::didShowFirstLikeAlert());
    actions.setFavorite(true, {makeSong("A")});
    EXPECT_TRUE(presenter.shown.empty());
}

} // namespace
