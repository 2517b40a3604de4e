// The album page: header texts, rows that play, a gone album, and a device's album whose files can be fetched.
#include "DetailFixture.h"
#include "FakeNearbyDevice.h"
#include "../../TolvaCore/LibraryTestFixture.h"

#include "Tolva/Common/BrowsedDevice.h"
#include "Tolva/Common/LibraryMenuButton.h"
#include "Tolva/Common/NearbyLibraryDevice.h"
#include "Tolva/Common/RemoteSongRows.h"
#include "Tolva/Common/SystemMenuActions.h"
#include "Tolva/Detail/Album/AlbumHeaderView.h"
#include "Tolva/Detail/Album/AlbumPage.h"
#include "Tolva/Detail/Album/AlbumPageContent.h"
#include "Tolva/Detail/Album/ArtworkViewer.h"
#include "Tolva/Detail/DetailPages.h"
#include "Tolva/Detail/DetailSongList.h"
#include "Tolva/Detail/DetailSongsModel.h"

#include "Support/KeptAlerts.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/ProgressSource.h"
#include "TolvaUI/Views/ElevatedImageView.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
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
    // The second column of cases matters as much as the first: a missing title and an empty one
    // both become the unknown album text. The artist is enabled only where a real name was given,
    // so a placeholder such as the various artists text cannot be followed to an artist.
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

// Row texts depend on the song, its position and the album. A track number of 0 falls back to the
// position counted from one, so "Guest" at index 1 shows "2" and "Solo" at index 3 shows "4",
// while "Blank" at index 2 keeps its own "7". The subtitle names the artist when it differs from
// the album artist, and an artist made of spaces gives none.
TEST(AlbumPageContent, RowNumbersAndSubtitlesFromATable)
{
    const auto plain = makeSong(QStringLiteral("Plain"), QStringLiteral("Band"), QStringLiteral("A"), 3);
    plain->setAlbumArtistName(QStringLiteral("Band"));
    const auto guest = makeSong(QStringLiteral("Guest"), QStringLiteral("Band feat. X"), QStringLiteral("A"), 0);
    guest->setAlbumArtistName(QStringLiteral("Band"));
    const auto blank = makeSong(QStringLiteral("Blank"), QStringLiteral("   "), QStringLiteral("A"), 7);
    const auto noAlbumArtist = makeSong(QStringLiteral("Solo"), QStringLiteral("Band"), QStringLiteral("A"), 0);
    const auto regular = albumOf(QStringLiteral("A"), QStringLiteral("Band"), {});
    // The album itself holds no songs here: the rows come from the list passed beside it, and the
    // album supplies only its own traits, such as being a compilation.
    const DetailSongRows rows = AlbumPageContent::rows(*regular, {plain, guest, blank, noAlbumArtist});
    // This has to stop the test on failure, because the loop below indexes the rows by the
    // expected count.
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
    // The song "Plain" had an empty subtitle on the regular album because its artist equals its
    // album artist. The same song must show "Band" here, so the album's compilation flag decides,
    // not the song.
    const DetailSongRows mixed = AlbumPageContent::rows(*compilation, {plain, noAlbumArtist});
    EXPECT_EQ((*mixed)[0].subtitle, QStringLiteral("Band"));
    EXPECT_EQ((*mixed)[1].subtitle, QStringLiteral("Band"));
}

class AlbumPageTest : public DetailTesting::DetailFixture {};

// Follows a library album from the empty model of a new page to rows that react to mouse and keys.
// The recorded call carries the row index, so "playAlbum:1" is the second song, while the play
// button records "playAlbum:start".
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
    // The click comes before the double click so that the empty call list proves selecting alone
    // plays nothing. The later comparison with exactly two entries also shows that a double click
    // starts playback once, not twice.
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(actions->calls.isEmpty());
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, second.center());
    page.list()->setCurrentIndex(page.model()->index(0));
    QTest::keyClick(page.list(), Qt::Key_Return);
    EXPECT_EQ(actions->calls, (QStringList{QStringLiteral("playAlbum:1"), QStringLiteral("playAlbum:0")}));
    page.playButton()->click();
    EXPECT_EQ(actions->calls.last(), QStringLiteral("playAlbum:start"));
    // Space presses the current row's button: the song goes to the end of the queue.
    page.list()->setCurrentIndex(page.model()->index(1));
    QTest::keyClick(page.list(), Qt::Key_Space);
    EXPECT_EQ(actions->calls.last(), QStringLiteral("queue:Two"));
    // Its row menu leaves out the album it is on.
    const auto menu = page.rowMenu(0);
    ASSERT_TRUE(menu);
    // The menu is searched one level down, in the items of its groups. Titles are compared through
    // the same localized string lookup, so the check does not depend on the language the tests run
    // in.
    bool opensAlbum = false;
    for (const auto& child : menu->children)
        if (const auto group = std::dynamic_pointer_cast<VeskKitCore::Menu>(child))
            for (const auto& item : group->children)
                opensAlbum = opensAlbum || item->title == VeskKitCore::localizedString(QStringLiteral("Open Album"), QStringLiteral("Library"));
    EXPECT_FALSE(opensAlbum);
}

// The page is given an album object with a song in it, but the library behind the page has no such
// album. The lookup result wins over the object that was passed in: the page asks to be popped and
// its play button goes off.
TEST_F(AlbumPageTest, AnAlbumGoneFromTheLibraryLeavesItsStack)
{
    const std::shared_ptr<Library> library = Library::makeForTesting();
    // Declared before the page because the pop callback writes to it by reference; locals are
    // destroyed in reverse order, so the list outlives the page that may call back.
    std::vector<QWidget*> popped;
    DetailContext made = context();
    made.window.library = library;
    made.window.routes.pop = [&popped](QWidget* page) { popped.push_back(page); };
    AlbumPage page(albumOf(QStringLiteral("Gone"), QStringLiteral("Band"), {makeSong(QStringLiteral("One"), {}, QStringLiteral("Gone"), 1)}), made);
    settle();
    // Comparing the whole list checks both that the right widget was popped and that it happened
    // once, since a second pop could take another page off the stack.
    EXPECT_EQ(popped, std::vector<QWidget*>{&page});
    EXPECT_FALSE(page.playButton()->isEnabled());
    // A page without a stack stays and says why it is empty.
    made.window.routes.pop = nullptr;
    AlbumPage alone(albumOf(QStringLiteral("Gone"), QStringLiteral("Band"), {}), made);
    settle();
    // The count is still the one from the first page, so the second page did not reach the earlier
    // callback.
    EXPECT_EQ(popped.size(), 1u);
    EXPECT_EQ(alone.model()->rowCount(), 0);
}

// One header is filled twice because the risk lies in leftovers: what the first content hid or
// disabled has to be restored by the second, not just left alone when a value is present.
TEST_F(AlbumPageTest, HeaderShowsYearAndArtistAgainWhenALaterAlbumBringsThem)
{
    AlbumHeaderView header;
    header.setContent(AlbumPageContent::header(*albumOf(QStringLiteral("A"), std::nullopt, {})));
    // The header is never shown in this test, so isVisible() would be false in both halves.
    // isHidden() reports the label's own hidden flag and can tell the two contents apart.
    EXPECT_TRUE(header.yearLabel()->isHidden());
    EXPECT_FALSE(header.artistButton()->isEnabled());
    header.setContent(AlbumPageContent::header(*albumOf(QStringLiteral("A"), QStringLiteral("Band"), {}, false, 2004)));
    EXPECT_FALSE(header.yearLabel()->isHidden());
    EXPECT_EQ(header.yearLabel()->text(), QStringLiteral("2004"));
    EXPECT_TRUE(header.artistButton()->isEnabled());
    EXPECT_EQ(header.artistButton()->text(), QStringLiteral("Band"));
}

TEST(AlbumHeaderTexts, ALongTitleTakesTwoLinesAtMostAndEndsWithAnEllipsis)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    // A single word without spaces, so fitting it into less than its own width means breaking
    // inside the word rather than between words.
    const QString word = QStringLiteral("Ηλιοβασίλεμα");
    // The widths that must force a cut are measured with the font in use, so those cases do not
    // rely on a particular font. For example, eight words get two lines, each only as wide as
    // "Three Four", so the rest has to end in an ellipsis.
    const struct {
        QString title;
        int width;
        int lines;
        bool elided;
    } cases[] = {
        {QStringLiteral("Blue"), 300, 1, false},                                          // fits as it is
        {word, metrics.horizontalAdvance(word) / 2, 2, true},                             // a word wider than the room
        {QStringLiteral("One Two Three Four Five Six Seven Eight"), metrics.horizontalAdvance(QStringLiteral("Three Four")), 2, true},
        {QStringLiteral("Two Words"), 400, 1, false},
    };
    for (const auto& c : cases) {
        const QString fitted = AlbumHeaderView::fittedLines(c.title, font, c.width, 2);
        const QStringList lines = fitted.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << fitted.toStdString();
        EXPECT_EQ(fitted.endsWith(QChar(0x2026)), c.elided) << fitted.toStdString();
        // Measured after fitting, so the ellipsis counts towards the width: a line cut to the room
        // and then given the extra character would fail here.
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
        }
        if (!c.elided) {
            EXPECT_EQ(fitted, c.title);
        }
    }
    EXPECT_EQ(AlbumHeaderView::fittedLines(word, font, 0, 2), word); // no room known yet: as it is
}

TEST_F(AlbumPageTest, ANarrowHeaderEndsTheArtistWithAnEllipsisAndKeepsTheWholeNames)
{
    AlbumHeaderView header;
    // Leaves no more than 120 pixels beside the artwork, which is too little for either name and
    // so forces both texts to be shortened.
    header.resize(AlbumHeaderView::artworkSide + 120, 240);
    header.setContent(AlbumPageContent::header(*albumOf(QStringLiteral("A Title Long Enough To Need More Than Two Lines Here"),
                                                        QStringLiteral("An Artist With A Long Name"), {})));
    header.show();
    // Lets the pending show and layout events run; before that the child geometries and the
    // shortened texts would not yet reflect the narrow width.
    QCoreApplication::processEvents();
    EXPECT_TRUE(header.artistButton()->text().endsWith(QChar(0x2026))) << header.artistButton()->text().toStdString();
    // The visible text is cut, but the accessible name must stay whole, otherwise a screen reader
    // would read out the shortened name.
    EXPECT_EQ(header.artistButton()->accessibleName(), QStringLiteral("An Artist With A Long Name"));
    // Counts line breaks, not lines: one break means two lines, the most a title may take.
    EXPECT_LE(header.titleLabel()->text().count(QLatin1Char('\n')), 1);
    EXPECT_EQ(header.titleLabel()->accessibleName(), QStringLiteral("A Title Long Enough To Need More Than Two Lines Here"));
    const QRect texts = header.titleLabel()->parentWidget()->geometry();
    // The casts give both widgets one pointer type, because a range for over a braced list must
    // deduce a single element type. A child's geometry is in its parent's coordinates, so the
    // right edge is compared with the parent's width and not with its position.
    for (const QWidget* shown : {static_cast<const QWidget*>(header.titleLabel()), static_cast<const QWidget*>(header.artistButton())}) {
        EXPECT_LE(shown->geometry().right(), texts.width()) << shown->objectName().toStdString();
    }
}

TEST_F(AlbumPageTest, ArtworkAspectAndTheViewerOpenAndClose)
{
    // A null image has a height of zero, so the ratio falls back to a square instead of dividing
    // by it. For a real image it is width over height: 200 by 100 gives 2.0.
    EXPECT_DOUBLE_EQ(AlbumHeaderView::aspectRatio(QImage()), 1.0);
    EXPECT_DOUBLE_EQ(AlbumHeaderView::aspectRatio(QImage(200, 100, QImage::Format_RGB32)), 2.0);
    QWidget window;
    window.resize(1440, 900);
    // The page is allocated with the window as its parent, so the window deletes it and the test
    // must not. It also needs that window around it, since the viewer is checked to cover the
    // window's full rectangle.
    auto* page = new AlbumPage(albumOf(QStringLiteral("A"), QStringLiteral("B"), {makeSong(QStringLiteral("S"))}), context(), &window);
    page->resize(window.size());
    window.show();
    settle();
    // The artwork request stays open until the test answers it. That makes the order explicit:
    // request, answer, settle, and only then does the header hold the 300 by 300 image that the
    // viewer is opened with.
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
    // An object released with deleteLater() goes away when its DeferredDelete event is delivered,
    // and plain event processing inside a test does not deliver it. Sending these events here lets
    // the test check that viewer() is null afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->viewer());
    EXPECT_TRUE(page->header()->artworkView()->isVisible());
}

// Sets up an album that comes from a nearby device next to a local library holding one of its
// songs. Tests change the fake device or the alerts through the shared pointers after the page has
// been made.
class NearbyAlbumPageTest : public DetailTesting::DetailFixture {
protected:
    void SetUp() override
    {
        library = Library::makeForTesting();
        // This library already has "Have" by the band on that album, under other spellings of case and spacing.
        auto have = LibraryTesting::songRow(QStringLiteral("h"), QStringLiteral("have "));
        have.albumTitle = QStringLiteral("NIGHT");
        have.albumArtistName = QStringLiteral("The Band");
        // The record is written on the library's own database queue, and the queues are drained
        // afterwards, so the song is in place before a test's page reads the library.
        LibraryTesting::onDatabaseQueue(*library, [&] { library->database()->writes().saveSongRecords({have}); });
        LibraryTesting::drainLibraryQueues(*library);
    }
    void TearDown() override
    {
        // The base teardown runs first, then the queues are drained, and the library is released
        // last, so work still queued on it finishes while the library exists.
        DetailFixture::TearDown();
        LibraryTesting::drainLibraryQueues(*library);
        library.reset();
    }

    DetailContext nearbyContext()
    {
        DetailContext made = context();
        made.window.library = library;
        made.window.alerts = alerts;
        // Setting the device is what turns the page into a device page: rows offer downloads and
        // the album is not looked up in the library.
        made.nearby = device;
        return made;
    }

    std::shared_ptr<Library> library;
    std::shared_ptr<TestSupport::KeptAlerts> alerts = std::make_shared<TestSupport::KeptAlerts>();
    // Uses the artwork object inherited from the base fixture, which is ready at this point
    // because base class members are initialized before those of the derived class.
    std::shared_ptr<DetailTesting::FakeDevice> device = std::make_shared<DetailTesting::FakeDevice>(artwork);
    // The order is fixed because tests address the songs by row: row 0 is already in the library,
    // row 1 is missing from it, and row 2 has a file the device cannot send, as its last argument
    // says.
    SongList songs{DetailTesting::deviceSong(QStringLiteral("Have"), QStringLiteral("The Band"), QStringLiteral("Night"), 1, true),
                   DetailTesting::deviceSong(QStringLiteral("Want"), QStringLiteral("The Band"), QStringLiteral("Night"), 2, true),
                   DetailTesting::deviceSong(QStringLiteral("Locked"), QStringLiteral("The Band"), QStringLiteral("Night"), 3, false)};
};

TEST_F(NearbyAlbumPageTest, RowsOfferTheDevicesFilesAndMarkTheSongsThisLibraryHas)
{
    AlbumPage page(albumOf(QStringLiteral("Night"), QStringLiteral("The Band"), songs), nearbyContext());
    page.resize(1440, 900);
    page.show();
    settle();
    ASSERT_EQ(page.model()->rowCount(), 3) << "the device's album is shown as sent, not looked up here";
    EXPECT_TRUE(page.playButton()->isHidden());
    EXPECT_FALSE(page.header()->artistButton()->isEnabled());
    struct Row {
        bool checked;
        bool enabled;
        double opacity;
    };
    // Being in the library and being downloadable are separate: the first row is checked yet its
    // button stays on. The third is neither checked nor enabled, and its content is dimmed to 0.2.
    const Row expected[] = {{true, true, 1.0}, {false, true, 1.0}, {false, false, 0.2}};
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = page.model()->index(row);
        EXPECT_EQ(index.data(CellRoles::actionButtonKind).toInt(), static_cast<int>(CellActionButton::Kind::download)) << row;
        EXPECT_EQ(index.data(CellRoles::isChecked).toBool(), expected[row].checked) << row;
        EXPECT_EQ(index.data(CellRoles::isActionButtonEnabled).toBool(), expected[row].enabled) << row;
        EXPECT_DOUBLE_EQ(index.data(CellRoles::contentOpacity).toDouble(), expected[row].opacity) << row;
    }
    // Space presses the current row's button, unless the button is off.
    page.list()->setCurrentIndex(page.model()->index(2));
    QTest::keyClick(page.list(), Qt::Key_Space);
    EXPECT_TRUE(device->asked.empty());
    page.list()->setCurrentIndex(page.model()->index(0));
    QTest::keyClick(page.list(), Qt::Key_Space);
    ASSERT_EQ(device->asked.size(), 1u);
    EXPECT_EQ(device->asked[0], QList<QUrl>{songs[0]->assetUrl()});
    // A second press while its button waits asks nothing more.
    QTest::keyClick(page.list(), Qt::Key_Space);
    EXPECT_EQ(device->asked.size(), 1u);
}

// Return, which plays on a library album, requests the file here. The wait is tracked per row and
// shown on the button, so neighbouring rows and the row's own loading state must stay unchanged.
TEST_F(NearbyAlbumPageTest, ARowAsksTheDeviceForItsFileAndItsButtonAloneWaitsUntilTheTransferShows)
{
    AlbumPage page(albumOf(QStringLiteral("Night"), QStringLiteral("The Band"), songs), nearbyContext());
    page.resize(1440, 900);
    page.show();
    settle();
    // Return on a row asks for its file; the row's button waits; nothing is played.
    page.list()->setCurrentIndex(page.model()->index(1));
    QTest::keyClick(page.list(), Qt::Key_Return);
    ASSERT_EQ(device->asked.size(), 1u);
    EXPECT_EQ(device->asked[0], QList<QUrl>{songs[1]->assetUrl()});
    EXPECT_TRUE(actions->calls.isEmpty());
    EXPECT_TRUE(page.model()->index(1).data(CellRoles::isActionButtonWaiting).toBool());
    EXPECT_FALSE(page.model()->index(1).data(CellRoles::isLoading).toBool()) << "the row itself stays as it is";
    EXPECT_FALSE(page.model()->index(0).data(CellRoles::isActionButtonWaiting).toBool());
    // A song the device cannot send is never asked for.
    page.downloadRow(2);
    EXPECT_EQ(device->asked.size(), 1u);
    // Once the transfer shows, the button follows it instead of waiting.
    device->transfers->files[QStringLiteral("Want.m4a")] = std::make_shared<TransferProgress>();
    device->transfers->files[QStringLiteral("Want.m4a")]->setFractionCompleted(0.5);
    // Moves the test's clock instead of sleeping, then lets the queued work run, so the row has
    // had its chance to notice the transfer before it is read.
    time.advanceSeconds(2.0);
    settle();
    EXPECT_FALSE(page.model()->index(1).data(CellRoles::isActionButtonWaiting).toBool());
    EXPECT_EQ(page.model()->index(1).data(CellRoles::downloadState).toInt(), static_cast<int>(CellActionButton::DownloadState::downloading));
}

TEST_F(NearbyAlbumPageTest, AWaitEndsWhenTheDeviceIsLostAndADeviceNoLongerBrowsedIsSaidSo)
{
    AlbumPage page(albumOf(QStringLiteral("Night"), QStringLiteral("The Band"), songs), nearbyContext());
    page.show();
    settle();
    page.downloadRow(0);
    EXPECT_TRUE(page.model()->index(0).data(CellRoles::isActionButtonWaiting).toBool());
    // Losing the device means the requested file will not arrive, so the wait must be cleared or
    // the button would stay blocked. It happens without an alert, unlike the request below, which
    // the user makes while no device is browsed.
    emit device->transfers->nearby.browsedPeerLost();
    settle();
    EXPECT_FALSE(page.model()->index(0).data(CellRoles::isActionButtonWaiting).toBool());
    EXPECT_TRUE(alerts->shown.empty());
    device->browsed = false;
    page.downloadRow(1);
    // The failed request must not leave a wait behind, because no transfer or lost signal would
    // follow to end it.
    EXPECT_FALSE(page.model()->index(1).data(CellRoles::isActionButtonWaiting).toBool());
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].title, VeskKitCore::localizedString(QStringLiteral("Connections.Unreachable.Title"), QStringLiteral("Multipeer")));
}

TEST_F(NearbyAlbumPageTest, ABurstOfLibraryChangesReadsTheLibrarysSongsOnceMore)
{
    int reads = 0;
    DetailContext made = nearbyContext();
    // Replaces the library read with a counter that reports "Want" as present. In the fixture's
    // library only "Have" is, so a check mark on row 1 shows that the page used this function's
    // result.
    made.libraryFingerprints = [&reads] {
        ++reads;
        return QSet<QString>{RemoteSongRows::fingerprint(*DetailTesting::deviceSong(QStringLiteral("Want"), QStringLiteral("The Band"),
                                                                                    QStringLiteral("Night"), 2, true))};
    };
    AlbumPage page(albumOf(QStringLiteral("Night"), QStringLiteral("The Band"), songs), made);
    EXPECT_EQ(reads, 0) << "the library's songs are read on a worker";
    settle();
    ASSERT_EQ(reads, 1);
    EXPECT_TRUE(page.model()->index(1).data(CellRoles::isChecked).toBool());
    // Three changes arrive within one delay and must fold into a single read: the count stays at 1
    // after settling and becomes 2, not 4, once the clock passes the delay.
    for (int change = 0; change < 3; ++change)
        emit libraryEvents.changed(LibraryChangePayload::fullRefresh());
    settle();
    EXPECT_EQ(reads, 1) << "not before the delay";
    time.advanceSeconds(AlbumPage::checksRereadDelay);
    settle();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(page.model()->rowCount(), 3) << "the device's album is never looked up in this library";
}

// Builds the page through the installed factory rather than by hand, so it covers the wiring from
// window services to the page: library checks, alerts and the device lookup.
TEST_F(NearbyAlbumPageTest, TheWindowMakesADevicesAlbumPageThatAsksTheBrowsedDevice)
{
    PageFactories pages;
    installDetailPages(pages);
    ASSERT_TRUE(pages.peerAlbum);
    WindowServices services;
    services.alerts = alerts;
    services.library = library;
    // Background work goes into the fixture's job list instead of onto a thread, which keeps the
    // moment the rows and check marks appear under the test's control.
    services.inBackground = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
    // Nearby sharing is off: no manager runs.
    services.nearbyManager = [] { return std::shared_ptr<Multipeer::MultipeerManager>(); };
    const std::unique_ptr<QWidget> made(pages.peerAlbum(albumOf(QStringLiteral("Night"), QStringLiteral("The Band"), songs), services));
    auto* page = qobject_cast<AlbumPage*>(made.get());
    ASSERT_TRUE(page);
    settle();
    EXPECT_TRUE(page->showsNearbyDevice());
    EXPECT_TRUE(page->playButton()->isHidden());
    ASSERT_EQ(page->model()->rowCount(), 3);
    // The test supplies no fingerprints itself, so this mark shows that the factory connected the
    // page to the library from the services.
    EXPECT_TRUE(page->model()->index(0).data(CellRoles::isChecked).toBool());
    page->downloadRow(1);
    EXPECT_EQ(alerts->shown.size(), 1u) << "no device is browsed: the user is told";
    EXPECT_FALSE(page->model()->index(1).data(CellRoles::isActionButtonWaiting).toBool());
}

TEST(NearbyTransfers, AFileKeepsItsObjectWhileItRunsAndAStandInGivesWayToTheTransfer)
{
    std::optional<QHash<QString, Multipeer::FileProgress>> table;
    // The lambda returns the table's current content at each call, so edits to it below are seen
    // at the next fileProgress(). An empty optional stands for no manager, which must read as no
    // transfers.
    NearbyTransfers transfers([&table] { return table; });
    EXPECT_TRUE(transfers.fileProgress().empty()) << "no manager runs";
    table.emplace();
    table->insert(QStringLiteral("a.m4a"), Multipeer::FileProgress::makeStub());
    const TransferProgressPtr standIn = transfers.fileProgress().at(QStringLiteral("a.m4a"));
    EXPECT_TRUE(standIn->isStub());
    EXPECT_EQ(transfers.fileProgress().at(QStringLiteral("a.m4a")), standIn) << "the same object while nothing changed";
    (*table)[QStringLiteral("a.m4a")] = Multipeer::FileProgress{25, 100, false};
    const TransferProgressPtr running = transfers.fileProgress().at(QStringLiteral("a.m4a"));
    EXPECT_NE(running, standIn);
    EXPECT_FALSE(running->isStub());
    EXPECT_DOUBLE_EQ(running->fractionCompleted(), 0.25);
    (*table)[QStringLiteral("a.m4a")] = Multipeer::FileProgress{75, 100, false};
    EXPECT_EQ(transfers.fileProgress().at(QStringLiteral("a.m4a")), running) << "progress moves the same object";
    EXPECT_DOUBLE_EQ(running->fractionCompleted(), 0.75);
    table->clear();
    // This call is more than a check: it is where the transfers see that the file has gone.
    // Without a read between the removal and the new entry, the two could not be told apart from
    // one continuing transfer.
    EXPECT_TRUE(transfers.fileProgress().empty());
    table->insert(QStringLiteral("a.m4a"), Multipeer::FileProgress{0, 100, false});
    // The old object is still held by the test, so the new one cannot happen to get the same
    // address and make the comparison misleading.
    EXPECT_NE(transfers.fileProgress().at(QStringLiteral("a.m4a")), running) << "a file asked for again is a new transfer";
}

TEST(RemoteSongRows, FingerprintsIgnoreCaseSpacingAndFallBackToTheArtist)
{
    const auto withAlbumArtist = DetailTesting::deviceSong(QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("Album"), 1, true);
    auto parameters = Song::Parameters();
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/x.mp3"));
    parameters.title = QStringLiteral(" song");
    parameters.artistName = QStringLiteral("BAND");
    parameters.albumTitle = QStringLiteral("album");
    const auto artistOnly = std::make_shared<Song>(parameters);
    // The second song sets no album artist, so its artist "BAND" takes that place. With case and
    // the leading space of " song" ignored, title, artist and album agree; changing just the album
    // title below must break the match.
    EXPECT_EQ(RemoteSongRows::fingerprint(*withAlbumArtist), RemoteSongRows::fingerprint(*artistOnly));
    parameters.albumTitle = QStringLiteral("Other");
    EXPECT_NE(RemoteSongRows::fingerprint(*withAlbumArtist), RemoteSongRows::fingerprint(Song(parameters)));
}

TEST(SystemMenuActions, ImportingADevicesSongsWithoutABrowsedDeviceSaysSo)
{
    const auto alerts = std::make_shared<TestSupport::KeptAlerts>();
    WindowServices services;
    services.alerts = alerts;
    int asked = 0;
    // No manager runs (nearby sharing is off): the user is told instead of nothing happening.
    services.nearbyManager = [&asked] {
        ++asked;
        return std::shared_ptr<Multipeer::MultipeerManager>();
    };
    SystemMenuActions actions(services);
    // The songs are filtered before the manager is requested, so a list with nothing to send ends
    // quietly. With a sendable song the manager is requested once, and its absence leads to one
    // alert.
    actions.downloadFromPeer({DetailTesting::deviceSong(QStringLiteral("Locked"), QStringLiteral("B"), QStringLiteral("A"), 1, false)});
    EXPECT_EQ(asked, 0) << "a device's system songs cannot be sent: nothing is asked";
    EXPECT_TRUE(alerts->shown.empty());
    actions.downloadFromPeer({DetailTesting::deviceSong(QStringLiteral("Want"), QStringLiteral("B"), QStringLiteral("A"), 1, true)});
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].title, VeskKitCore::localizedString(QStringLiteral("Connections.Unreachable.Title"), QStringLiteral("Multipeer")));
}

} // namespace
