// The add-to-playlist sheet adds to the marked playlists in order, even when one goes while it is open.
#include "BrowseTesting.h"

#include "Tolva/Browse/AddToPlaylistSheet.h"

#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Library/Changes/LibraryMutations.h"
#include "TolvaCore/Library/Neighbours/LibraryListManaging.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Runs the add-to-playlist sheet through row activation and save, and checks what reaches its
// callbacks. SetUp makes three playlists before each test and replaces the sheet's actions with
// recorders: add fills addedSongs and addedTo, while promptNewPlaylist stores its completion
// callback in prompts, so a test decides when the prompt is answered. The sheets are built from
// sheetActions, so the recorders have to be in place before sheetFor is called.
class AddToPlaylistSheetTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        for (const char* name : {"Road Trip", "Quiet", "Mix"})
            library->mutations().createUserPlaylist(QString::fromLatin1(name), {});
        settle();
        // addedSongs is replaced at each call but addedTo grows, so names from an earlier save
        // stay until a test clears them.
        sheetActions.add = [this](const SongList& songs, const std::vector<std::shared_ptr<UserPlaylist>>& playlists) {
            addedSongs = LibraryTesting::identifiers(songs);
            for (const auto& playlist : playlists)
                addedTo << playlist->name().value_or(QString());
        };
        sheetActions.promptNewPlaylist = [this](std::function<void(bool)> done) { prompts.push_back(std::move(done)); };
        sheetActions.inBackground = services.inBackground;
    }

    AddToPlaylistSheet* sheetFor(const SongList& songs)
    {
        return shown(new AddToPlaylistSheet(songs, library, sheetActions));
    }

    SongList someSongs() { return library->songs(); }

    AddToPlaylistSheet::Actions sheetActions;
    QStringList addedSongs;
    QStringList addedTo;
    std::vector<std::function<void(bool)>> prompts;
};

TEST_F(AddToPlaylistSheetTest, DoneAddsToTheMarkedPlaylistsInMarkingOrder)
{
    const SongList songs = someSongs();
    AddToPlaylistSheet* sheet = sheetFor({songs.at(0), songs.at(1)});
    ASSERT_EQ(sheet->list()->count(), 4); // three playlists and the new-playlist row
    EXPECT_FALSE(sheet->doneButton()->isEnabled());
    // Marking rows 2, 0, 1 gives Mix, Road Trip, Quiet, which differs from the list order and so
    // tells the two orders apart.
    sheet->activateRow(2);
    sheet->activateRow(0);
    sheet->activateRow(1);
    sheet->activateRow(1); // unmarked again
    sheet->activateRow(1);
    EXPECT_TRUE(sheet->doneButton()->isEnabled());
    EXPECT_EQ(sheet->list()->item(0)->checkState(), Qt::Checked);
    sheet->save();
    EXPECT_EQ(addedTo, (QStringList{"Mix", "Road Trip", "Quiet"}));
    EXPECT_EQ(addedSongs.size(), 2);
}

TEST_F(AddToPlaylistSheetTest, APlaylistRemovedWhileOpenIsSkippedNotConfused)
{
    AddToPlaylistSheet* sheet = sheetFor(someSongs());
    sheet->activateRow(1); // "Quiet"
    // "Road Trip" goes (another window, a sync): the marked "Quiet" moves to its place.
    PlaylistList user = library->playlistLists().userPlaylists();
    user.erase(user.begin());
    library->listManager()->setUserPlaylists(user);
    settle();
    library->listManager()->notifyPlaylistsUpdated(false);
    finishWork();
    ASSERT_EQ(sheet->list()->count(), 3);
    sheet->save();
    // After the removal Quiet is row 0 and Mix is row 1, so a mark kept by row number would have
    // saved Mix.
    EXPECT_EQ(addedTo, QStringList{QStringLiteral("Quiet")});
}

TEST_F(AddToPlaylistSheetTest, AMadePlaylistComesMarkedAndNothingMarkedOnlyCloses)
{
    AddToPlaylistSheet* sheet = sheetFor(someSongs());
    sheet->activateRow(3); // the new-playlist row
    ASSERT_EQ(prompts.size(), 1u);
    library->mutations().createUserPlaylist(QStringLiteral("Fresh"), {});
    settle();
    // The playlist exists before the prompt reports success; the notification after it then brings
    // the row in, already marked.
    prompts.front()(true);
    library->listManager()->notifyPlaylistsUpdated(false);
    finishWork();
    // Four playlists and the new-playlist row; Fresh comes after the first three, at row 3.
    ASSERT_EQ(sheet->list()->count(), 5);
    EXPECT_EQ(sheet->list()->item(3)->checkState(), Qt::Checked);
    EXPECT_TRUE(sheet->doneButton()->isEnabled());

    AddToPlaylistSheet* empty = sheetFor({});
    EXPECT_TRUE(empty->windowTitle().contains(VeskKitCore::localizedString(QStringLiteral("Empty.Songs"), QStringLiteral("Library"))));
    addedTo.clear();
    empty->save();
    EXPECT_TRUE(addedTo.isEmpty());
}

} // namespace
