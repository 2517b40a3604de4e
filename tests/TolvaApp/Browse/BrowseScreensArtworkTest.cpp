// Each browse screen's rows and tiles ask the artwork provider the window hands it.
#include "BrowseTesting.h"

#include "Tolva/Browse/Artist/ArtistPage.h"
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/Grids/PlaylistGridPane.h"
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Browse/Search/SearchResultsPane.h"
#include "Tolva/Common/EntityTilesModel.h"

#include "TolvaCore/Library/Changes/LibraryMutations.h"
#include "TolvaCore/Library/Library.h"

#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Cells/CellRoles.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

class NoAnswer final : public PendingArtwork {
public:
    // Nothing to stop here: requestArtwork drops its completion, so no work is under way when a
    // cell gives up its request.
    void cancel() override {}
};

// Notes what it is asked for and never answers.
class AskedArtwork final : public ArtworkProvider {
public:
    // The size and the completion are left unnamed because neither is used. Dropping the
    // completion keeps the cells without a picture, so what the test sees is the asking alone.
    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF&, Completion) override
    {
        asked.push_back(entity);
        return std::make_unique<NoAnswer>();
    }
    std::vector<MediaEntityPtr> asked;
};

class BrowseScreensArtworkTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        // The fixture saves songs but no playlist; without this one the playlist grid would have
        // no row to ask for.
        library->mutations().createUserPlaylist(QStringLiteral("Mixed"), library->songs());
        settle();
        // Set before a screen is built, since the screens take services in their constructors.
        services.artwork = artwork;
    }

    // Every row's artwork, as painting them would ask for it.
    static void askEveryRow(const QAbstractItemModel& model)
    {
        // The value is thrown away: reading the role is what makes the model ask, and the
        // provider's list is what gets checked.
        for (int row = 0; row < model.rowCount(); ++row)
            static_cast<void>(model.index(row, 0).data(CellRoles::artwork));
    }

    // Shared with services.artwork, so the test reads the very object the screens ask.
    std::shared_ptr<AskedArtwork> artwork = std::make_shared<AskedArtwork>();
};

TEST_F(BrowseScreensArtworkTest, RowsAndTilesAskTheWindowsProvider)
{
    struct Case {
        const char* screen;
        // Deferred so that a screen is built at its own turn. The model returned belongs to that
        // screen, and the next call of shown() deletes it.
        std::function<const QAbstractItemModel*()> show;
    };
    const Case cases[] = {
        {"album grid", [&] { return shown(new AlbumGridPane(services))->model(); }},
        {"artist page",
         [&] {
             const auto artist = std::make_shared<Artist>(QStringLiteral("New Order"), AlbumList{}, SongList{});
             return shown(new ArtistPage(artist, services), QSize(800, 700))->albumModel();
         }},
        {"album list", [&] { return shown(new LibraryListPane(BrowsePages::dataProvider(LibrarySection::albums, library), services))->model(); }},
        {"songs", [&] { return shown(new SongsPane(services))->model(); }},
        {"playlist grid", [&] { return shown(new PlaylistGridPane(services))->model(); }},
        {"search results",
         [&] {
             auto* pane = shown(new SearchResultsPane(services));
             // "mezz" finds Mezzanine. The search waits out its delay on the test's clock, then
             // finishWork runs the queued jobs; without both steps the model would be read before
             // its results are in.
             pane->search(QStringLiteral("mezz"));
             time.advanceSeconds(SearchResultsPane::searchDelay);
             finishWork();
             return pane->model();
         }},
    };
    for (const Case& c : cases) {
        // Cleared before the screen is shown, so requests made by the last screen don't count for
        // this one, while those made during showing do.
        artwork->asked.clear();
        const QAbstractItemModel* model = c.show();
        ASSERT_GT(model->rowCount(), 0) << c.screen;
        askEveryRow(*model);
        EXPECT_FALSE(artwork->asked.empty()) << c.screen;
    }
}

} // namespace
