#include "DetailFixture.h"

#include "Tolva/Detail/AlbumHeaderView.h"
#include "Tolva/Detail/AlbumPage.h"
#include "Tolva/Detail/AlbumPageContent.h"
#include "Tolva/Detail/ArtworkViewer.h"
#include "Tolva/Detail/DetailSongList.h"
#include "Tolva/Detail/DetailSongsModel.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Views/ElevatedImageView.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using namespace Tolva;
using DetailTesting::makeSong;

AlbumPtr albumOf(std::optional<QString> title, std::optional<QString> artist, SongList songs, bool compilation = false,
                 std::optional<int> year = std::nullopt)
{
    return std::make_shared<Album>(std::move(title), std::move(artist), std::move(songs), compilation,
                                   0, year);
}

TEST(AlbumPageContent, HeaderTextsAndStatesFromATable)
{
    struct Case {
        const char* name;
        AlbumPtr album;
        QString title;
        QString artist;
        bool artistEnabled;
        std::optional<QString> year;
    };
    const std::vector<Case> cases{
        {"complete", albumOf(QStringLiteral("Blue"), QStringLiteral("Joni"), {}, false, 1971), QStringLiteral("Blue"),
         QStringLiteral("Joni"), true, QStringLiteral("1971")},
        {"no title", albumOf(std::nullopt, QStringLiteral("Joni"), {}), EntityStrings::unknownAlbum(), QStringLiteral("Joni"), true,
         std::nullopt},
        {"empty title, empty artist", albumOf(QString(), QString(), {}), EntityStrings::unknownAlbum(), EntityStrings::unknownArtist(),
         false, std::nullopt},
        {"compilation without artist", albumOf(QStringLiteral("Hits"), std::nullopt, {}, true, 1999), QStringLiteral("Hits"),
         EntityStrings::variousArtists(), false, QStringLiteral("1999")},
    };
    for (const Case& each : cases) {
        const AlbumHeaderContent content = AlbumPageContent::header(*each.album);
        EXPECT_EQ(content.title, each.title) << each.name;
        EXPECT_EQ(content.artist, each.artist) << each.name;
        EXPECT_EQ(content.artistEnabled, each.artistEnabled) << each.name;
        EXPECT_EQ(content.year, each.year) << each.name;
    }
}

TEST(AlbumPageContent, RowNumbersAndSubtitlesFromATable)
{
    const auto plain = makeSong(QStringLiteral("Plain"), QStringLiteral("Band"), QStringLiteral("A"), 3);
    plain->setAlbumArtistName(QStringLiteral("Band"));
    const auto guest = makeSong(QStringLiteral("Guest"), QStringLiteral("Band feat. X"), QStringLiteral("A"), 0);
    guest->setAlbumArtistName(QStringLiteral("Band"));
    const auto blank = makeSong(QStringLiteral("Blank"), QStringLiteral("   "), QStringLiteral("A"), 7);
    const auto noAlbumArtist = makeSong(QStringLiteral("Solo"), QStringLiteral("Band"), QStringLiteral("A"), 0);
    const auto regular = albumOf(QStringLiteral("A"), QStringLiteral("Band"), {});
    const DetailSongRows rows = AlbumPageContent::rows(*regular, {plain, guest, blank, noAlbumArtist});
    ASSERT_EQ(rows->size(), 4u);
    const std::vector<std::pair<QString, QString>> expected{{QStringLiteral("3"), QString()},
                                                            {QStringLiteral("2"), QStringLiteral("Band feat. X")},
                                                            {QStringLiteral("7"), QString()},
                                                            // A missing album artist differs from any artist.
                                                            {QStringLiteral("4"), QStringLiteral("Band")}};
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ((*rows)[row].number, expected[row].first) << row;
        EXPECT_EQ((*rows)[row].subtitle, expected[row].second) << row;
    }
    // On a compilation every row names its album artist, or its artist without one.
    const auto compilation = albumOf(QStringLiteral("Hits"), std::nullopt, {}, true);
    const DetailSongRows mixed = AlbumPageContent::rows(*compilation, {plain, noAlbumArtist});
    EXPECT_EQ((*mixed)[0].subtitle, QStringLiteral("Band"));
    EXPECT_EQ((*mixed)[1].subtitle, QStringLiteral("Band"));
}

class AlbumPageTest : public DetailTesting::DetailFixture {};

TEST_F(AlbumPageTest, ShowsTheAlbumsSongsAndPlaysFromARow)
{
    const SongList songs{makeSong(QStringLiteral("One"), {}, QStringLiteral("A"), 1), makeSong(QStringLiteral("Two"), {}, QStringLiteral("A"), 2)};
    AlbumPage page(albumOf(QStringLiteral("A"), QStringLiteral("Band"), songs), context());
    page.resize(1440, 900);
    page.show();
    EXPECT_EQ(page.model()->rowCount(), 0) << "songs are read off the GUI thread";
    settle();
    ASSERT_EQ(page.model()->rowCount(), 2);
    EXPECT_EQ(page.model()->index(1).data(CellRoles::title).toString(), QStringLiteral("Two"));
    EXPECT_EQ(page.model()->index(1).data(CellRoles::trackNumber).toString(), QStringLiteral("2"));
    EXPECT_TRUE(page.playButton()->isEnabled());
    // A single click selects; a double click or Return plays from the row.
    const QRect second = page.list()->visualRect(page.model()->index(1));
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(actions->calls.isEmpty());
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, second.center());
    page.list()->setCurrentIndex(page.model()->index(0));
    QTest::keyClick(page.list(), Qt::Key_Return);
    EXPECT_EQ(actions->calls, (QStringList{QStringLiteral("playAlbum:1"), QStringLiteral("playAlbum:0")}));
    page.playButton()->click();
    EXPECT_EQ(actions->calls.last(), QStringLiteral("playAlbum:start"));
    // Its row menu leaves out the album it is on.
    const auto menu = page.rowMenu(0);
    ASSERT_TRUE(menu);
    bool opensAlbum = false;
    for (const auto& child : menu->children)
        if (const auto group = std::dynamic_pointer_cast<VeskKitCore::Menu>(child))
            for (const auto& item : group->children)
                opensAlbum = opensAlbum || item->title == VeskKitCore::localizedString(QStringLiteral("Open Album"), QStringLiteral("Library"));
    EXPECT_FALSE(opensAlbum);
}

TEST_F(AlbumPageTest, AnAlbumGoneFromTheLibraryLeavesItsStack)
{
    const std::shared_ptr<Library> library = Library::makeForTesting();
    std::vector<QWidget*> popped;
    DetailContext made = context();
    made.window.library = library;
    made.window.routes.pop = [&popped](QWidget* page) { popped.push_back(page); };
    AlbumPage page(albumOf(QStringLiteral("Gone"), QStringLiteral("Band"), {makeSong(QStringLiteral("One"), {}, QStringLiteral("Gone"), 1)}), made);
    settle();
    EXPECT_EQ(popped, std::vector<QWidget*>{&page});
    EXPECT_FALSE(page.playButton()->isEnabled());
    // A page without a stack stays and says why it is empty.
    made.window.routes.pop = nullptr;
    AlbumPage alone(albumOf(QStringLiteral("Gone"), QStringLiteral("Band"), {}), made);
    settle();
    EXPECT_EQ(popped.size(), 1u);
    EXPECT_EQ(alone.model()->rowCount(), 0);
}

TEST_F(AlbumPageTest, HeaderShowsYearAndArtistAgainWhenALaterAlbumBringsThem)
{
    AlbumHeaderView header;
    header.setContent(AlbumPageContent::header(*albumOf(QStringLiteral("A"), std::nullopt, {})));
    EXPECT_TRUE(header.yearLabel()->isHidden());
    EXPECT_FALSE(header.artistButton()->isEnabled());
    header.setContent(AlbumPageContent::header(*albumOf(QStringLiteral("A"), QStringLiteral("Band"), {}, false, 2004)));
    EXPECT_FALSE(header.yearLabel()->isHidden());
    EXPECT_EQ(header.yearLabel()->text(), QStringLiteral("2004"));
    EXPECT_TRUE(header.artistButton()->isEnabled());
    EXPECT_EQ(header.artistButton()->text(), QStringLiteral("Band"));
}

TEST_F(AlbumPageTest, ArtworkAspectAndTheViewerOpenAndClose)
{
    EXPECT_DOUBLE_EQ(AlbumHeaderView::aspectRatio(QImage()), 1.0);
    EXPECT_DOUBLE_EQ(AlbumHeaderView::aspectRatio(QImage(200, 100, QImage::Format_RGB32)), 2.0);
    QWidget window;
    window.resize(1440, 900);
    auto* page = new AlbumPage(albumOf(QStringLiteral("A"), QStringLiteral("B"), {makeSong(QStringLiteral("S"))}), context(), &window);
    page->resize(window.size());
    window.show();
    settle();
    ASSERT_EQ(artwork->waiting.size(), 1u);
    QImage cover(300, 300, QImage::Format_RGB32);
    cover.fill(Qt::red);
    artwork->answer(cover);
    settle();
    EXPECT_EQ(page->header()->artwork().size(), QSize(300, 300));
    page->openArtworkViewer();
    ASSERT_TRUE(page->viewer());
    EXPECT_EQ(page->viewer()->geometry(), window.rect());
    EXPECT_FALSE(page->header()->artworkView()->isVisible()) << "the source hides while the viewer shows it";
    QTest::keyClick(page->viewer(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->viewer());
    EXPECT_TRUE(page->header()->artworkView()->isVisible());
}

} // namespace
