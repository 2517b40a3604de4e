// The library lists: read off the GUI thread, rows open and play, selection and drops behave through reloads.
#include "BrowseTesting.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Common/LibraryEmptyStateView.h"

#include "TolvaCore/Library/Changes/LibraryMutations.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Controls/IndexScrubberView.h"

#include "Support/SyntheticLibrary.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// The cases look rows up by title, entity or role through the helpers here, so they don't depend
// on the order in which the list sorts. A row number holds only until the next reload or
// setContent(), so look it up again after either.
class LibraryListPaneTest : public BrowseTesting::BrowseFixture {
protected:
    // The rows are already read when this returns: callers use titles() on the result without a
    // finishWork() of their own. Cases that need the state before the first read build the pane
    // themselves and hand it to owned.
    LibraryListPane* paneOf(LibrarySection section)
    {
        return shown(new LibraryListPane(BrowsePages::dataProvider(section, library), services));
    }

    // Takes one entry per model row with nothing skipped, so a position in the result is also a
    // row number. rowTitled() depends on that.
    static QStringList titles(const LibraryListPane& pane)
    {
        QStringList shown;
        for (int row = 0; row < pane.model()->rowCount(); ++row)
            shown << pane.model()->index(row).data().toString();
        return shown;
    }

    // Matches the whole title, case included, and gives -1 when there is none. So "Teardrop" is
    // not found in "Teardrop (Remastered)", which the edited title case relies on.
    static int rowTitled(const LibraryListPane& pane, const QString& title)
    {
        return static_cast<int>(titles(pane).indexOf(title));
    }

    // The point is in viewport coordinates, so mouse and drag events that use it must be sent to
    // list()->viewport(), not to the list.
    QPoint centreOf(LibraryListPane& pane, int row) { return pane.list()->visualRect(pane.model()->index(row)).center(); }

    // Drags the data over the row and drops it; answers whether the row took it.
    bool dropOnRow(LibraryListPane& pane, int row, QMimeData& data)
    {
        // The cast is unchecked: it holds as long as the pane's list is a LibraryListView, whose
        // dropRow() is needed below.
        auto* view = static_cast<LibraryListView*>(pane.list());
        const QPoint point = centreOf(pane, row);
        // Qt sends an enter before the first move of a drag, and the same order is kept here. The
        // scroll area passes its viewport's drag events on to the view, and sendEvent() returns
        // only once they are handled, so the events can live on the stack.
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        // The move's answer is what counts as taken. The drop is sent even after a refusal, so a
        // refused row must also do nothing when a drop reaches it.
        const bool taken = move.isAccepted();
        // The view marks the row under the drag only while that row would take it; -1 means no row
        // is marked.
        EXPECT_EQ(view->dropRow(), taken ? row : -1);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        // The mark must go with the drop, whether or not the row took it.
        EXPECT_EQ(view->dropRow(), -1);
        // Lets work that the drop queued run, so callers can check what was done as soon as this
        // returns.
        finishWork();
        return taken;
    }

    // Compares the pointers, not the names, so two playlists with the same name stay apart. Gives
    // -1 when no row holds the entity.
    int rowOf(const LibraryListPane& pane, const MediaEntityPtr& entity) const
    {
        for (int row = 0; row < pane.model()->rowCount(); ++row)
            if (pane.model()->entityAt(row) == entity)
                return row;
        return -1;
    }

    // The create row is known by its role, since its place depends on the sections around it.
    // Gives -1 in a list that has none.
    static int createRowOf(const LibraryListPane& pane)
    {
        for (int row = 0; row < pane.model()->rowCount(); ++row)
            if (pane.model()->index(row).data(BrowseRoles::isCreateRow).toBool())
                return row;
        return -1;
    }
};

TEST_F(LibraryListPaneTest, ArtistsAreReadOffTheGuiThreadWithTheirCounts)
{
    // Built by hand instead of with paneOf(), which would return with the rows already read and
    // hide the empty model checked next.
    auto* pane = new LibraryListPane(BrowsePages::dataProvider(LibrarySection::artists, library), services);
    owned.reset(pane);
    EXPECT_EQ(pane->model()->rowCount(), 0); // nothing read yet on the GUI thread
    finishWork();
    const QStringList shown = titles(*pane);
    EXPECT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown.contains(QStringLiteral("Кино")));
    const int newOrder = rowTitled(*pane, QStringLiteral("New Order"));
    // Stops here if the artist is missing: row -1 would give an invalid index, and the subtitle
    // check would then fail for a misleading reason.
    ASSERT_GE(newOrder, 0);
    const QString subtitle = pane->model()->index(newOrder).data(CellRoles::subtitle).toString();
    // Looks for the two counts alone, each followed by a space, so the words around them may be in
    // any language.
    EXPECT_TRUE(subtitle.contains(QStringLiteral("2 ")) && subtitle.contains(QStringLiteral("3 "))) << subtitle.toStdString();
    // The expected title goes through the same lookup as the interface's texts, so the case
    // doesn't depend on the language it runs in.
    EXPECT_EQ(pane->titleLabel()->text(), VeskKitCore::localizedString(QStringLiteral("Artists"), QStringLiteral("Library")));
    EXPECT_FALSE(pane->countLabel()->text().isEmpty());
    EXPECT_FALSE(pane->showsEmptyState());
}

TEST_F(LibraryListPaneTest, OneClickReturnAndTypeAheadOpenTheArtist)
{
    LibraryListPane* pane = paneOf(LibrarySection::artists);
    const int newOrder = rowTitled(*pane, QStringLiteral("New Order"));
    const int kino = rowTitled(*pane, QStringLiteral("Кино"));
    // One plain click is enough to open an artist, unlike in the songs list, where it only
    // selects.
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, centreOf(*pane, newOrder));
    EXPECT_EQ(openedArtists, QStringList{QStringLiteral("New Order")});
    // Shift and Ctrl extend the selection without opening.
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(*pane, kino));
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(*pane, kino));
    // Still the single entry from the plain click: neither click with a modifier added one.
    EXPECT_EQ(openedArtists, QStringList{QStringLiteral("New Order")});
    openedArtists.clear();

    pane->list()->setFocus();
    // The letters come one at a time, as typing delivers them, and must add up to "ma". A second
    // search for "a" alone would not end on Massive Attack.
    pane->list()->keyboardSearch(QStringLiteral("m"));
    pane->list()->keyboardSearch(QStringLiteral("a"));
    EXPECT_EQ(pane->list()->currentIndex().row(), rowTitled(*pane, QStringLiteral("Massive Attack")));
    QTest::keyClick(pane->list(), Qt::Key_Return);
    // Only the latest opening is compared, because moving through a list of collections by
    // keyboard can open previews as well.
    EXPECT_EQ(openedArtists.last(), QStringLiteral("Massive Attack"));
}

TEST_F(LibraryListPaneTest, SelectionFollowsItsRowsThroughAReload)
{
    LibraryListPane* pane = paneOf(LibrarySection::artists);
    const int kino = rowTitled(*pane, QStringLiteral("Кино"));
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, centreOf(*pane, kino));
    // Both artists are new to the list, so its 4 rows become 6 and the rows already there may
    // move.
    saveRows({BrowseTesting::browseRow("8", "Around the World", "Daft Punk", "Homework"),
              BrowseTesting::browseRow("9", "Alpha", "Aaron", "First")});
    changeLibrary();
    finishWork();
    ASSERT_EQ(pane->model()->rowCount(), 6);
    const std::vector<int> rows = pane->selectedRows();
    ASSERT_EQ(rows.size(), 1u);
    // Reads the title at the selected row instead of comparing with kino, whose row number may be
    // out of date after the reload.
    EXPECT_EQ(pane->model()->index(rows.front()).data().toString(), QStringLiteral("Кино"));
}

// A burst of the library's changes (an import announcing its songs) while a large library is read
// costs one more read, which shows the last of them, not a read each.
TEST_F(LibraryListPaneTest, ChangesWhileAViewIsReadMakeOneMoreReadWithTheLastOfThem)
{
    int reads = 0;
    // A copy of the fixture's own function. The wrapper below replaces services.inBackground, so
    // calling that member from inside it would call the wrapper again without end.
    const auto inBackground = services.inBackground;
    services.inBackground = [&reads, inBackground](std::function<void()> work) {
        // Counts a read when it is handed over, not when it runs, so reads still waiting in jobs
        // are included.
        ++reads;
        inBackground(std::move(work));
    };
    struct View {
        const char* name;
        // Calling show makes the view; the function it returns reads the row count at the time of
        // each call, so it serves both before and after the changes.
        std::function<std::function<int()>()> show; // the view shown, and how many rows it has
    };
    const View views[] = {
        {"artists", [&] {
             LibraryListPane* pane = paneOf(LibrarySection::artists);
             return std::function<int()>([pane] { return pane->model()->rowCount(); });
         }},
        {"album grid", [&] {
             AlbumGridPane* pane = shown(new AlbumGridPane(services));
             return std::function<int()>([pane] { return static_cast<int>(pane->model()->albums().size()); });
         }},
    };
    int added = 0;
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        const std::function<int()> rows = view.show();
        const int before = rows();
        // Leaves out the read that filled the view when it was shown.
        reads = 0;
        for (int change = 0; change < 3; ++change) {
            // The number runs on across both views: 101 to 103 for the first, 104 to 106 for the
            // second. Each song thus brings an artist and an album of its own, and so one more row
            // in either view.
            const QByteArray id = QByteArray::number(100 + ++added);
            saveRows({BrowseTesting::browseRow(id.constData(), "Song", ("Artist " + id).constData(), ("Album " + id).constData())});
            changeLibrary();
            // Heard by the view, each on its own.
            time.runPending();
            // Timers and posted events run here but the background jobs do not. The read started
            // by the first change is therefore still waiting when the second and third arrive.
            QCoreApplication::processEvents();
        }
        // The later changes are only remembered while a read is outstanding; they must not queue
        // reads of their own.
        EXPECT_EQ(jobs.size(), 1u) << "one read at a time";
        finishWork();
        // One read for the first change, and one more for the second and third together.
        EXPECT_EQ(reads, 2);
        // All three songs show, so the second read saw the last change and not just the state at
        // the first.
        EXPECT_EQ(rows(), before + 3);
    }
}

TEST_F(LibraryListPaneTest, AnEditedTitleShowsAtOnceThoughTheCountsStay)
{
    LibraryListPane* pane = shown(new LibraryListPane(std::make_shared<SongsTableDataProvider>(), services));
    ASSERT_EQ(pane->model()->rowCount(), 7);
    const int teardrop = rowTitled(*pane, QStringLiteral("Teardrop"));
    // A current row is set so that the case can tell whether the refresh keeps it.
    pane->list()->setCurrentIndex(pane->model()->index(teardrop));
    // An edit as the library makes it: the live song changes and is stored, and the library announces it.
    const auto song = std::dynamic_pointer_cast<Song>(pane->model()->entityAt(teardrop));
    ASSERT_TRUE(song);
    // Both the live object and the stored row get the new title. The library is announced as
    // changed only later, so the pane has to notice an edit that leaves the number of songs as it
    // was.
    song->setTitle(QStringLiteral("Teardrop (Remastered)"));
    saveRows({BrowseTesting::browseRow("4", "Teardrop (Remastered)", "Massive Attack", "Mezzanine", 1)});
    // The spies are attached after the edit and before the announcement, so they count only what
    // the pane does in answer to changeLibrary().
    QSignalSpy changed(pane->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(pane->model(), &QAbstractItemModel::modelReset);
    changeLibrary();
    finishWork();
    // The row must be refreshed in place by a single dataChanged. A model reset would make the
    // view lose its current row, which is checked next.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(pane->list()->currentIndex().row(), teardrop);
    EXPECT_EQ(pane->model()->rowCount(), 7);
    EXPECT_GE(rowTitled(*pane, QStringLiteral("Teardrop (Remastered)")), 0);
    // The old title must be gone: rowTitled() gives -1 for it, as it compares whole titles.
    EXPECT_LT(rowTitled(*pane, QStringLiteral("Teardrop")), 0);
}

TEST_F(LibraryListPaneTest, ADoubleClickOrReturnOnASongsRowShufflesTheLibraryFromIt)
{
    LibraryListPane* pane = shown(new LibraryListPane(std::make_shared<SongsTableDataProvider>(), services));
    const int angel = rowTitled(*pane, QStringLiteral("Angel"));
    const QPoint centre = centreOf(*pane, angel);
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, centre);
    // Runs whatever the click may have queued, so the empty list below means that nothing was
    // started, not that it was still waiting.
    finishWork();
    EXPECT_TRUE(shuffledFrom.isEmpty()) << "one click selects";
    QTest::mouseDClick(pane->list()->viewport(), Qt::LeftButton, {}, centre);
    finishWork();
    // Angel is the song with identifier 5. The list is cleared nowhere in this case, so Return
    // below adds a second "5" to it.
    EXPECT_EQ(shuffledFrom, QStringList{QStringLiteral("5")});
    QTest::keyClick(pane->list(), Qt::Key_Return);
    EXPECT_EQ(shuffledFrom, (QStringList{QStringLiteral("5"), QStringLiteral("5")}));
    // Shuffling takes the place of playing the list in order, so the plain play action must not be
    // called as well.
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(LibraryListPaneTest, ActivatingASongOfAnotherListPlaysTheListFromIt)
{
    // With no shuffle action the pane falls back to playing its own list. It is cleared before the
    // pane is made, so the pane never has it.
    services.shuffleLibraryFrom = nullptr;
    LibraryListPane* pane = shown(new LibraryListPane(std::make_shared<SongsTableDataProvider>(), services));
    const int angel = rowTitled(*pane, QStringLiteral("Angel"));
    pane->activateRow(angel);
    finishWork();
    // The whole list is handed over, all 7 songs, with the activated one given as a position in it
    // and not sent alone.
    ASSERT_EQ(played.size(), 7);
    // This list has a song in each row, so the row number and the position among the played songs
    // are the same.
    EXPECT_EQ(playedFrom, static_cast<std::size_t>(angel));
    EXPECT_EQ(played.at(static_cast<int>(playedFrom)), QStringLiteral("5"));
}

TEST_F(LibraryListPaneTest, AnEmptyLibraryShowsTheAddMusicState)
{
    // This changes the database directly, so changeLibrary() has to follow for the library to take
    // notice.
    execute("DELETE FROM songs");
    changeLibrary();
    LibraryListPane* pane = paneOf(LibrarySection::artists);
    ASSERT_TRUE(pane->showsEmptyState());
    EXPECT_FALSE(pane->emptyState()->titleLabel()->text().isEmpty());
    EXPECT_FALSE(pane->emptyState()->iconLabel()->pixmap().isNull());
    EXPECT_FALSE(pane->emptyState()->iconLabel()->isHidden());
    // The empty state's button goes through the same menu command as the window's import.
    pane->emptyState()->button()->click();
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::importMusic});

    saveRows({BrowseTesting::browseRow("1", "Blue Monday", "New Order", "Power, Corruption & Lies")});
    // The same pane must leave its empty state when the first song arrives, without being made
    // again.
    changeLibrary();
    finishWork();
    EXPECT_FALSE(pane->showsEmptyState());
}

TEST_F(LibraryListPaneTest, UntilItsFirstContentComesAPaneDoesNotSayTheLibraryIsEmpty)
{
    // The load waits in the background jobs: the pane is shown before anything was read.
    owned.reset(new LibraryListPane(BrowsePages::dataProvider(LibrarySection::artists, library), services));
    // owned keeps a more general pointer type, hence the cast back. The pane stays owned by the
    // fixture.
    auto* pane = static_cast<LibraryListPane*>(owned.get());
    pane->resize(700, 500);
    pane->show();
    // Without a read still waiting, the next check would not be testing the time before the first
    // content.
    ASSERT_FALSE(jobs.empty());
    // No rows yet is not the same as no music: the empty state may show only once a read has found
    // nothing.
    EXPECT_FALSE(pane->showsEmptyState());
    finishWork();
    EXPECT_FALSE(pane->showsEmptyState());
    EXPECT_GT(pane->model()->rowCount(), 0);
}

TEST_F(LibraryListPaneTest, TheRowMenuSendsSongCommandsForTheRowsSongs)
{
    LibraryListPane* pane = paneOf(LibrarySection::artists);
    const int newOrder = rowTitled(*pane, QStringLiteral("New Order"));
    // The caller owns the returned menu, so it is held in a unique_ptr. A null result means there
    // is no row at that point.
    std::unique_ptr<QMenu> menu(pane->makeContextMenu(centreOf(*pane, newOrder)));
    ASSERT_TRUE(menu);
    // The action is found by its object name, which stays the same when the menu's text is
    // translated.
    QAction* playNext = menu->findChild<QAction*>(QStringLiteral("playNext"));
    ASSERT_TRUE(playNext);
    playNext->trigger();
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::playNext});
    // Sorted first because the order of an artist's songs is not what this case fixes, only that
    // all three are sent.
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"1", "2", "3"}));
    // Two pixels above the bottom edge lies below the last of the four artists, so there is no row
    // and no menu.
    EXPECT_FALSE(pane->makeContextMenu(QPoint(5, pane->list()->viewport()->height() - 2)));
}

TEST_F(LibraryListPaneTest, GenresComposersAndYearsListTheirCollections)
{
    // The row is built in a lambda called on the spot, as genre, composer and year have to be set
    // on the record after browseRow() has made it.
    saveRows({[] {
        auto row = BrowseTesting::browseRow("10", "Aria", "Glenn Gould", "Goldberg Variations");
        row.genre = QStringLiteral("Classical");
        row.composer = QStringLiteral("J. S. Bach");
        row.yearReleased = 1981;
        return row;
    }()});
    changeLibrary();
    for (LibrarySection section : {LibrarySection::genres, LibrarySection::composers, LibrarySection::years}) {
        LibraryListPane* pane = paneOf(section);
        const QStringList shown = titles(*pane);
        EXPECT_FALSE(shown.isEmpty()) << rawValue(section).toStdString();
        // Each section has its own expected title, all three taken from the one song saved above.
        const int row = static_cast<int>(shown.indexOf(section == LibrarySection::genres ? QStringLiteral("Classical")
                                                       : section == LibrarySection::composers ? QStringLiteral("J. S. Bach")
                                                                                              : QStringLiteral("1981")));
        ASSERT_GE(row, 0) << rawValue(section).toStdString() << ": " << shown.join(',').toStdString();
        EXPECT_FALSE(pane->model()->index(row).data(CellRoles::subtitle).toString().isEmpty());
        // Return, one click and a click on the chevron open the collection's page; nothing plays.
        const QRect rect = pane->list()->visualRect(pane->model()->index(row));
        pane->list()->setFocus();
        pane->list()->setCurrentIndex(pane->model()->index(row));
        QTest::keyClick(pane->list(), Qt::Key_Return);
        QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, rect.center());
        // Twenty pixels in from the right edge falls on the chevron, which must act like the rest
        // of the row.
        QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 20, rect.center().y()));
        const QString name = pane->model()->entityAt(row)->name().value_or(QString());
        // Three ways of opening give the same name three times: Return, the click in the middle
        // and the click on the chevron.
        EXPECT_EQ(openedCollections, QStringList(3, name)) << rawValue(section).toStdString();
        EXPECT_TRUE(played.isEmpty()) << rawValue(section).toStdString();
        // The record is shared by the three sections, so each has to start from an empty one.
        openedCollections.clear();
    }
}

TEST_F(LibraryListPaneTest, PlaylistsOpenByKeyAndTheCreateRowMakesOne)
{
    library->mutations().createUserPlaylist(QStringLiteral("Road Trip"), {});
    settle();
    LibraryListPane* pane = paneOf(LibrarySection::playlists);
    int create = -1;
    for (int row = 0; row < pane->model()->rowCount(); ++row)
        if (pane->model()->index(row).data(BrowseRoles::isCreateRow).toBool())
            create = row;
    ASSERT_GE(create, 0);
    // The create row has no page to open; activating it sends the new playlist command instead.
    pane->activateRow(create);
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::newPlaylist});
    for (int row = 0; row < pane->model()->rowCount(); ++row)
        if (row != create && pane->model()->entityAt(row)) {
            // Opens the first row that holds an entity. Rows without one are passed over, as they
            // have nothing to open.
            pane->activateRow(row);
            break;
        }
    ASSERT_EQ(openedPlaylists.size(), 1);
    // Either kind will do, because the case doesn't fix which playlist comes first. The prefix
    // tells the two kinds apart.
    EXPECT_TRUE(openedPlaylists.front().startsWith(QStringLiteral("smart:")) || openedPlaylists.front().startsWith(QStringLiteral("user:")));
}

TEST_F(LibraryListPaneTest, SongsDroppedOnThePlaylistsListAreLikedAddedOrMadeAPlaylist)
{
    LibraryListPane* pane = paneOf(LibrarySection::playlists);
    // The smart playlists (the liked songs first), the user playlists, then a system library's.
    const auto liked = std::make_shared<Playlist>(QStringLiteral("Liked"), SongList{});
    const auto smart = std::make_shared<Playlist>(QStringLiteral("Recent"), SongList{});
    const auto user = std::make_shared<UserPlaylist>(QStringLiteral("Road Trip"), SongList{});
    const auto system = std::make_shared<Playlist>(QStringLiteral("System"), SongList{});
    // This content replaces what the pane had read, so the rows are known exactly. The system
    // playlist is in the sections but not among the items and must still get a row, as asserted
    // below.
    ProviderContent content;
    content.items = {liked, smart, user};
    content.sections = {{liked, smart}, {user}, {system}};
    pane->model()->setContent(content);
    QStringList done;    PlaylistDrop::Actions actions;
    // Each action only writes down what it was given, so a case can check both which action ran
    // and with which songs, in order.
    actions.like = [&done](const SongList& songs) { done << QStringLiteral("like ") + LibraryTesting::identifiers(songs).join(','); };
    actions.addToPlaylist = [&done](const SongList& songs, const UserPlaylistPtr& playlist) {
        done << QStringLiteral("add ") + LibraryTesting::identifiers(songs).join(',') + QStringLiteral(" to ") + playlist->name().value_or(QString());
    };
    actions.newPlaylist = [&done](const SongList& songs) { done << QStringLiteral("new ") + LibraryTesting::identifiers(songs).join(','); };
    pane->setDropActions(actions);

    // The create row is not part of the content set above; the model adds it. All rows are looked
    // up after setContent(), since earlier numbers would no longer hold.
    const int create = createRowOf(*pane);
    ASSERT_GE(create, 0);
    const int likedRow = rowOf(*pane, liked), smartRow = rowOf(*pane, smart), userRow = rowOf(*pane, user), systemRow = rowOf(*pane, system);
    ASSERT_GE(likedRow, 0);
    ASSERT_GE(systemRow, 0);

    // Drags a payload over the row and drops it; answers whether the row took it.
    const auto dropOn = [&](int row, const QByteArray& ids, bool withIds = true) {
        QMimeData data;
        // A file address is always in the payload, so a drag with songs also looks like one of
        // files. Only the identifiers, one to a line, decide whether a row takes it.
        data.setUrls({QUrl(QStringLiteral("file:///music/elsewhere.flac"))});
        if (withIds)
            data.setData(SongIdentifiersDrag::mimeType, ids);
        return dropOnRow(*pane, row, data);
    };
    struct Case {
        int row;
        QByteArray ids;
        bool withIds;
        bool taken;
        QStringList done;
    };
    // In the second case 999 is unknown and is skipped, so only song 2 is added. In the last case
    // none is known: the row still takes the drop, as the identifiers are there, but no action is
    // called.
    const Case cases[] = {
        {likedRow, "4\n5", true, true, {"like 4,5"}},
        {userRow, "999\n2", true, true, {"add 2 to Road Trip"}},
        {create, "1", true, true, {"new 1"}},
        {smartRow, "1", true, false, {}},
        {systemRow, "1", true, false, {}},
        {userRow, "", false, false, {}},       // files from elsewhere are the window's import
        {userRow, "998\n999", true, true, {}}, // no dropped song exists any more
    };
    for (const Case& c : cases) {
        done.clear();
        EXPECT_EQ(dropOn(c.row, c.ids, c.withIds), c.taken) << c.row << " " << c.ids.toStdString();
        EXPECT_EQ(done, c.done) << c.row << " " << c.ids.toStdString();
    }
    // Lists other than the playlists take no drop.
    LibraryListPane* songs = paneOf(LibrarySection::songs);
    // The list itself refuses drops here, so no row has to be asked.
    EXPECT_FALSE(songs->list()->acceptDrops());
}

TEST_F(LibraryListPaneTest, UserPlaylistsMoveAmongThemselvesByDragOrAltArrowsAndNoOtherRowMoves)
{
    LibraryListPane* pane = paneOf(LibrarySection::playlists);
    const auto liked = std::make_shared<Playlist>(QStringLiteral("Liked"), SongList{});
    const auto smart = std::make_shared<Playlist>(QStringLiteral("Recent"), SongList{});
    const auto a = std::make_shared<UserPlaylist>(QStringLiteral("A"), SongList{});
    const auto b = std::make_shared<UserPlaylist>(QStringLiteral("B"), SongList{});
    const auto c = std::make_shared<UserPlaylist>(QStringLiteral("C"), SongList{});
    const auto system = std::make_shared<Playlist>(QStringLiteral("System"), SongList{});
    ProviderContent content;
    content.items = {liked, smart, a, b, c, system};
    content.sections = {{liked, smart}, {a, b, c}, {system}};
    pane->model()->setContent(content);
    std::vector<PlaylistDrop::Move> moved;
    QStringList added;
    PlaylistDrop::Actions actions;
    // The action records the move without carrying it out, so the order stays A, B, C throughout
    // and each entry in the tables below counts from the same places.
    actions.moveUserPlaylist = [&moved](int from, int to) { moved.push_back({from, to}); };
    actions.addToPlaylist = [&added](const SongList&, const UserPlaylistPtr& playlist) { added << playlist->name().value_or(QString()); };
    pane->setDropActions(actions);
    const int create = createRowOf(*pane);
    ASSERT_GE(create, 0);

    // What a drag of one row carries: a user playlist's is marked to move, no other row's, nor several rows'.
    const auto dragOf = [pane](std::vector<int> rows) {
        QModelIndexList indexes;
        for (const int row : rows)
            indexes << pane->model()->index(row);
        QMimeData data;
        PlaylistDrop::markUserPlaylist(*pane->model(), indexes, data);
        return PlaylistDrop::draggedUserPlaylist(&data);
    };
    EXPECT_EQ(dragOf({rowOf(*pane, b)}), b->uuid());
    EXPECT_TRUE(dragOf({rowOf(*pane, smart)}).isEmpty());
    EXPECT_TRUE(dragOf({rowOf(*pane, system)}).isEmpty());
    EXPECT_TRUE(dragOf({rowOf(*pane, a), rowOf(*pane, b)}).isEmpty());

    struct DragCase {
        const char* what;
        QString dragged;
        int row;
        // No value means the row must refuse the drag and nothing may be moved.
        std::optional<PlaylistDrop::Move> move;
    };
    // Places count among the user playlists alone, not the list's rows: A is 0, B is 1, C is 2.
    // The second number is the place after the move, so dropping A on C or on the create row both
    // give {0, 2}, the last place, and not 3.
    const DragCase drags[] = {
        {"down onto another", a->uuid(), rowOf(*pane, c), PlaylistDrop::Move{0, 2}},
        {"up onto another", c->uuid(), rowOf(*pane, a), PlaylistDrop::Move{2, 0}},
        {"onto the create row: the end", a->uuid(), create, PlaylistDrop::Move{0, 2}},
        {"onto itself", b->uuid(), rowOf(*pane, b), std::nullopt},
        {"onto a smart playlist", b->uuid(), rowOf(*pane, smart), std::nullopt},
        {"onto the liked songs", b->uuid(), rowOf(*pane, liked), std::nullopt},
        {"onto a system playlist", b->uuid(), rowOf(*pane, system), std::nullopt},
        {"a playlist no longer listed", QStringLiteral("gone"), rowOf(*pane, a), std::nullopt},
    };
    for (const DragCase& drag : drags) {
        moved.clear();
        added.clear();
        QMimeData data;
        data.setData(SongIdentifiersDrag::mimeType, "1\n2"); // its songs too: the move wins
        data.setData(PlaylistDrop::userPlaylistMimeType, drag.dragged.toUtf8());
        EXPECT_EQ(dropOnRow(*pane, drag.row, data), drag.move.has_value()) << drag.what;
        EXPECT_EQ(moved, drag.move ? std::vector<PlaylistDrop::Move>{*drag.move} : std::vector<PlaylistDrop::Move>{}) << drag.what;
        // A marked playlist is never added as songs, even when its move is refused. The drag
        // marked "gone" carries songs over playlist A, which would otherwise take them.
        EXPECT_TRUE(added.isEmpty()) << drag.what;
    }

    struct KeyCase {
        const char* what;
        MediaEntityPtr current;
        Qt::Key key;
        std::optional<PlaylistDrop::Move> move;
    };
    // B is at place 1, so Alt+Up gives {1, 0} and Alt+Down {1, 2}. The ends don't wrap round, and
    // playlists the user didn't make stay where they are.
    const KeyCase keys[] = {
        {"Alt+Up", b, Qt::Key_Up, PlaylistDrop::Move{1, 0}},
        {"Alt+Down", b, Qt::Key_Down, PlaylistDrop::Move{1, 2}},
        {"the first up", a, Qt::Key_Up, std::nullopt},
        {"the last down", c, Qt::Key_Down, std::nullopt},
        {"a smart playlist", smart, Qt::Key_Down, std::nullopt},
        {"a system playlist", system, Qt::Key_Up, std::nullopt},
    };
    pane->list()->setFocus();
    for (const KeyCase& key : keys) {
        moved.clear();
        // The current row is set afresh each time, as a key press may leave it elsewhere.
        pane->list()->setCurrentIndex(pane->model()->index(rowOf(*pane, key.current)));
        QTest::keyClick(pane->list(), key.key, Qt::AltModifier);
        EXPECT_EQ(moved, key.move ? std::vector<PlaylistDrop::Move>{*key.move} : std::vector<PlaylistDrop::Move>{}) << key.what;
    }
    // Without Alt the arrows move the current row as ever.
    moved.clear();
    pane->list()->setCurrentIndex(pane->model()->index(rowOf(*pane, b)));
    QTest::keyClick(pane->list(), Qt::Key_Down);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(pane->list()->currentIndex().row(), rowOf(*pane, c));
}

TEST_F(LibraryListPaneTest, TheWindowsFocusManagerStepsTypesAheadAndActivatesInTheList)
{
    LibraryListPane* pane = paneOf(LibrarySection::artists);
    // The rest goes through the interface that the focus manager uses, so it checks the pane's
    // answers and not the list view's own keys.
    FocusNavigable& column = *pane;
    const QStringList shown = titles(*pane);
    ASSERT_EQ(shown.size(), 4);
    // Turns a section and row within it into the model's flat row and reads its title. No path
    // gives an empty string, which matches none of the artists.
    const auto nameAt = [pane](const std::optional<FocusPath>& path) {
        return path ? pane->model()->index(pane->model()->rowOf({path->section, path->row})).data().toString() : QString();
    };

    const auto first = column.firstFocusableIndexPath();
    EXPECT_EQ(nameAt(first), shown.front());
    // With no current row the pane must report no focused path, and activating must say that it
    // did nothing.
    pane->list()->setCurrentIndex({});
    EXPECT_FALSE(column.focusedIndexPath());
    EXPECT_FALSE(column.activateFocusedItem()) << "nothing focused";
    // From none, a step of 1 reaches the first row. Steps stop at the ends: from row 2 by 10 would
    // be 12 and becomes 3, and from row 0 by -1 stays at 0.
    const struct {
        int from; // a row of the list, -1 for none
        int by;
        int reached;
    } steps[] = {{-1, 1, 0}, {0, 1, 1}, {1, 2, 3}, {3, 1, 3}, {0, -1, 0}, {3, -2, 1}, {2, 10, 3}};
    for (const auto& step : steps) {
        std::optional<FocusPath> from;
        // The extra test on step.from keeps the path empty for -1, whatever pathOf() answers for
        // it.
        if (const auto path = pane->model()->pathOf(step.from); path && step.from >= 0)
            from = FocusPath{path->section, path->row};
        EXPECT_EQ(nameAt(column.indexPathSteppingFrom(from, step.by)), shown[step.reached]) << step.from << " by " << step.by;
    }

    // Type-ahead: the first name after the given one that begins with the text, case and accents ignored.
    EXPECT_EQ(nameAt(column.indexPathForTypeAheadMatching(QStringLiteral("mAs"), std::nullopt)), QStringLiteral("Massive Attack"));
    EXPECT_EQ(nameAt(column.indexPathForTypeAheadMatching(QStringLiteral("кин"), std::nullopt)), QStringLiteral("Кино"));
    EXPECT_FALSE(column.indexPathForTypeAheadMatching(QStringLiteral("zz"), std::nullopt));
    const auto massive = column.indexPathForTypeAheadMatching(QStringLiteral("m"), std::nullopt);
    // The search starts after the given row and does not wrap, so Massive Attack is not found
    // again from itself.
    EXPECT_FALSE(column.indexPathForTypeAheadMatching(QStringLiteral("massive"), massive)) << "only after the one given";

    column.requestFocusAt(*massive, false);
    // Focus requested by path must become the list's current row and also bring the keyboard focus
    // to the list, so both are checked.
    EXPECT_EQ(column.focusedIndexPath(), massive);
    EXPECT_TRUE(pane->list()->hasFocus());
    ASSERT_EQ(column.focusedEntities().size(), 1u);
    EXPECT_EQ(column.focusedEntities().front()->name(), QStringLiteral("Massive Attack"));
    EXPECT_TRUE(column.activateFocusedItem());
    EXPECT_EQ(openedArtists, QStringList{QStringLiteral("Massive Attack")});
}

TEST_F(LibraryListPaneTest, ANarrowTouchLayoutGroupsALongListAndItsIndexScrollsToAGroup)
{
    saveRows(TestSupport::syntheticSongRecords(800, 3));
    changeLibrary();
    LibraryListPane* pane = paneOf(LibrarySection::artists);
    EXPECT_FALSE(pane->indexScrubber()->isVisible()); // the desktop: one flat list
    // Kept as the count without headings, to compare with both layouts below.
    const int flatRows = pane->model()->rowCount();
    pane->setListTraits({false, false});
    ASSERT_TRUE(pane->indexScrubber()->isVisible());
    const auto starts = pane->model()->groupStarts();
    // More than three groups are needed so that the jump to the last one has something to scroll
    // past.
    ASSERT_GT(starts.size(), 3u);
    // Grouping adds one heading row for each group and leaves the artists' rows as they were.
    EXPECT_EQ(pane->model()->rowCount(), flatRows + static_cast<int>(starts.size()));
    EXPECT_EQ(pane->indexScrubber()->indices().size(), static_cast<qsizetype>(starts.size()));
    // Calls the index's action directly with the last group, as a touch on its last letter would.
    pane->indexScrubber()->indexChangeAction(static_cast<int>(starts.size()) - 1);
    const QModelIndex top = pane->list()->indexAt(QPoint(10, 2));
    ASSERT_TRUE(top.isValid());
    // The last group may be too short to fill the view, and then its heading can't reach the top.
    // So the top row only has to lie beyond the start of the group before it.
    EXPECT_GT(top.row(), starts[starts.size() - 2].second);
    // A tall, narrow-list phone whose library is short shows no index.
    pane->setListTraits({true, true});
    EXPECT_FALSE(pane->indexScrubber()->isVisible());
    // The headings must go together with the index, which brings the count back to that of the
    // flat list.
    EXPECT_EQ(pane->model()->rowCount(), flatRows);
}

} // namespace

namespace {

TEST_F(LibraryListPaneTest, TheKeyboardRestingOnACollectionPreviewsItButASongIsNotPlayed)
{
    // The pane is put in a window because the preview depends on the list having the keyboard
    // focus, which is asserted below.
    QWidget* screen = screenInWindow([this] { return new LibraryListPane(BrowsePages::dataProvider(LibrarySection::artists, library), services); });
    auto* pane = qobject_cast<LibraryListPane*>(screen);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->list()->hasFocus());
    finishWork();
    // Openings from showing and filling the pane don't count here.
    openedArtists.clear();
    pane->list()->setCurrentIndex(pane->model()->index(rowTitled(*pane, QStringLiteral("Massive Attack"))));
    QTest::keyClick(pane->list(), Qt::Key_Down);
    restKeyboard();
    // Compared with whichever row the key reached, so no order is assumed. The single entry also
    // shows that the row passed on the way, Massive Attack, was not opened.
    EXPECT_EQ(openedArtists, QStringList{pane->list()->currentIndex().data().toString()});
    // A click opens the artist once: the rest of the keyboard's preview does not open it again.
    const int kino = rowTitled(*pane, QStringLiteral("Кино"));
    openedArtists.clear();
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, centreOf(*pane, kino));
    restKeyboard();
    EXPECT_EQ(openedArtists, QStringList{QStringLiteral("Кино")});

    QWidget* songs = screenInWindow([this] { return new LibraryListPane(std::make_shared<SongsTableDataProvider>(), services); });
    auto* songsPane = qobject_cast<LibraryListPane*>(songs);
    ASSERT_TRUE(songsPane);
    // In the songs list resting on a row must do nothing, since activating a song starts playback
    // instead of opening a page.
    QTest::keyClick(songsPane->list(), Qt::Key_Down);
    restKeyboard();
    EXPECT_TRUE(played.isEmpty());
}

} // namespace
