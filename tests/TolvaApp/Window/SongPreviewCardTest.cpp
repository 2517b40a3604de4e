// The song preview names blank fields plainly and drops an image that answers too late.
#include "Tolva/Window/AlbumPreviewState.h"
#include "Tolva/Window/SongPreviewCard.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Answers when the test says so, like the image manager after a read.
class LaterArtwork : public ArtworkProvider {
public:
    // The handle and the provider's record share one flag, so a cancellation is still known after
    // the handle itself has been destroyed.
    struct Pending : PendingArtwork {
        void cancel() override { *cancelled = true; }
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };
    // Records the request and returns without answering, so the test decides when the image
    // arrives.
    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr&, const QSizeF& size, Completion completion) override
    {
        auto pending = std::make_unique<Pending>();
        requests.push_back({completion, pending->cancelled});
        sizes.push_back(size);
        return pending;
    }
    // Answers each request not cancelled so far. Requests stay in the list afterwards, so a second
    // call reaches the same completions again, which the late-answer test relies on.
    void answer(const QImage& image)
    {
        for (auto& [completion, cancelled] : requests)
            if (!*cancelled)
                completion(image);
    }
    std::vector<std::pair<Completion, std::shared_ptr<bool>>> requests;
    std::vector<QSizeF> sizes;
};

class SongPreviewCardTest : public ::testing::Test {
protected:
    std::shared_ptr<LaterArtwork> provider = std::make_shared<LaterArtwork>();
};

TEST_F(SongPreviewCardTest, NamesTheSongWithUnknownTextsForBlankNames)
{
    // The expected texts are looked up and not written out, so the test does not depend on the
    // language in use.
    const QString unknownArtist = VeskKitCore::localizedString(QStringLiteral("Metadata.UnknownArtist"), QStringLiteral("Metadata"));
    const QString unknownAlbum = VeskKitCore::localizedString(QStringLiteral("Metadata.UnknownAlbum"), QStringLiteral("Metadata"));
    struct Case {
        Song::Parameters song;
        QString title;
        QString subtitle;
    };
    // The subtitle is the artist, a dash and the album. A name made only of spaces counts as
    // blank: the album "  " becomes the unknown-album text, and the artist " " the unknown-artist
    // text. A missing title stays empty, with no such replacement, and markup in a name is kept as
    // typed.
    for (const Case& c : {Case{{.title = QStringLiteral("Blue"), .artistName = QStringLiteral("New Order"), .albumTitle = QStringLiteral("Substance")},
                               QStringLiteral("Blue"), QStringLiteral("New Order — Substance")},
                          Case{{.artistName = QStringLiteral("<b>Kino</b>"), .albumTitle = QStringLiteral("  ")}, QString(),
                               QStringLiteral("<b>Kino</b> — ") + unknownAlbum},
                          Case{{.title = QStringLiteral("Untitled"), .artistName = QStringLiteral(" "), .albumTitle = QStringLiteral("Tapes")},
                               QStringLiteral("Untitled"), unknownArtist + QStringLiteral(" — Tapes")}}) {
        SongPreviewCard card(std::make_shared<Song>(c.song), provider);
        EXPECT_EQ(card.title(), c.title);
        EXPECT_EQ(card.subtitle(), c.subtitle);
        EXPECT_EQ(card.size(), SongPreviewCard::cardSize);
    }
}

TEST_F(SongPreviewCardTest, AnImageAtHandGivesWayToTheProvidersAndALateAnswerIsDropped)
{
    QImage atHand(10, 10, QImage::Format_ARGB32);
    atHand.fill(Qt::red);
    // The image at hand shows from the start, but the card still asks the provider for its own.
    auto card = std::make_unique<SongPreviewCard>(std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("Blue")}), provider, atHand);
    EXPECT_EQ(card->artwork(), atHand);
    ASSERT_EQ(provider->sizes.size(), 1u);
    // The size asked for is the card's choice and does not follow the 10 by 10 image at hand.
    EXPECT_EQ(provider->sizes.front(), QSizeF(100, 100));
    // A null image is an answer too: it replaces the image at hand with the placeholder rather
    // than leaving the old one in place.
    provider->answer(QImage());
    EXPECT_EQ(card->artwork(), Placeholders::artwork()); // none found: the placeholder
    EXPECT_FALSE(card->render().isNull());
    // The provider still holds this request after the first answer, so the call below would reach
    // a destroyed card if its completion were not cancelled or otherwise cut off.
    card.reset();
    provider->answer(atHand); // the card is gone: nothing happens
}

TEST(AlbumPreviewStateTest, APreviewHidesTheBarAndKeepsOnlyItsTopInsetBesidesTheOthersKept)
{
    // Four different values, so that an inset put in the wrong place shows up.
    const VeskKitCore::EdgeInsets custom{5, 1, 44, 2};
    struct Case {
        bool previewing;
        bool desktop;
        AlbumPreviewState expected;
    };
    // Only the top inset changes, and it is replaced and not added to: the 5 becomes 30 for a
    // desktop preview, 70 for any other preview and 0 without one. The remaining 1, 44 and 2 pass
    // through as they are.
    for (const Case& c : {Case{true, true, {true, false, {30, 1, 44, 2}}}, Case{true, false, {true, false, {70, 1, 44, 2}}},
                          Case{false, true, {false, true, {0, 1, 44, 2}}}})
        EXPECT_EQ(AlbumPreviewState::applying(c.previewing, custom, c.desktop), c.expected) << c.previewing << c.desktop;
    // Again with the same value: the same state, nothing else to touch.
    const AlbumPreviewState once = AlbumPreviewState::applying(true, custom);
    // The insets of the first result go back in. Because the top is replaced, it does not grow
    // with each call.
    EXPECT_EQ(AlbumPreviewState::applying(true, once.customInsets), once);
}

} // namespace
