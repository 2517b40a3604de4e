// Copying a system library's playlist: an empty list says so, a pick copies the playlist shown.
#include "BrowseTesting.h"

#include "Tolva/Browse/CopyExternalPlaylistSheet.h"

#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

class CopyExternalPlaylistSheetTest : public BrowseTesting::BrowseFixture {
protected:
    // Actions that log into steps, so a test can compare both what ran and in which order. Reads
    // go through the fixture's job queue and wait for finishWork. readPlaylists stays unset, which
    // is the case without a system library.
    CopyExternalPlaylistSheet::Actions actions()
    {
        CopyExternalPlaylistSheet::Actions given;
        given.copy = [this](const PlaylistPtr& playlist) { steps << QStringLiteral("copy ") + playlist->name().value_or(QString()); };
        given.picked = [this] { steps << QStringLiteral("picked"); };
        given.inBackground = services.inBackground;
        return given;
    }

    static QStringList rows(const CopyExternalPlaylistSheet& sheet)
    {
        // Reads the list widget itself, so the checks are on the text a person would see, name
        // first and the rest after a line break.
        QStringList texts;
        for (int row = 0; row < sheet.list()->count(); ++row)
            texts << sheet.list()->item(row)->text();
        return texts;
    }

    QStringList steps;
};

TEST_F(CopyExternalPlaylistSheetTest, WithoutASystemLibraryTheListIsEmptyAndSaysSo)
{
    auto* sheet = shown(new CopyExternalPlaylistSheet(library, actions(), true));
    EXPECT_EQ(sheet->list()->count(), 0);
    EXPECT_EQ(sheet->header()->text(), VeskKitCore::localizedString(QStringLiteral("Empty.ExternalPlaylists"), QStringLiteral("Library")));
    ASSERT_NE(sheet->cancelButton(), nullptr); // opened alone
    // Row 0 doesn't exist in an empty list: activating it must log no step and leave the sheet
    // open.
    sheet->activateRow(0);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(CopyExternalPlaylistSheetTest, APickRunsTheSheetsActionThenCopiesThatPlaylistAndCloses)
{
    const SongList songs = library->songs();
    CopyExternalPlaylistSheet::Actions given = actions();
    // songs is captured by reference and has to outlive the reads; it does, being a local of the
    // test declared before the sheet.
    given.readPlaylists = [&songs] {
        return PlaylistList{std::make_shared<SystemLibraryPlaylist>(QStringLiteral("Road"), SongList{songs.at(0), songs.at(1)}),
                            std::make_shared<SystemLibraryPlaylist>(QStringLiteral("<b>Gym</b> & Run"), SongList{})};
    };
    auto* sheet = shown(new CopyExternalPlaylistSheet(library, given, false));
    EXPECT_EQ(sheet->cancelButton(), nullptr); // going back is the other sheet's
    EXPECT_EQ(sheet->header()->text(), VeskKitCore::localizedString(QStringLiteral("Playlist.SelectToDuplicate"), QStringLiteral("Playlist")));
    const QStringList shownRows = rows(*sheet);
    ASSERT_EQ(shownRows.size(), 2);
    // Road holds songs 0 and 1, hence the line starting with 2.
    EXPECT_TRUE(shownRows.at(0).startsWith(QStringLiteral("Road\n2 ")));
    // The tags and the ampersand must come through as plain characters, not as formatting.
    EXPECT_TRUE(shownRows.at(1).startsWith(QStringLiteral("<b>Gym</b> & Run\n")));

    sheet->activateRow(1);
    // "picked" has to come before the copy. Row 1 is the second playlist, which shows that the row
    // chosen decides what is copied.
    EXPECT_EQ(steps, (QStringList{"picked", "copy <b>Gym</b> & Run"}));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(CopyExternalPlaylistSheetTest, AnOverTakenReadIsDroppedAndAPickCopiesThePlaylistShown)
{
    int reads = 0;
    CopyExternalPlaylistSheet::Actions given = actions();
    // The number is taken when a read runs, not when it is queued, so the names tell the order in
    // which the reads ran.
    given.readPlaylists = [&reads] {
        return PlaylistList{std::make_shared<SystemLibraryPlaylist>(QStringLiteral("Read %1").arg(++reads), SongList{})};
    };
    auto* sheet = shown(new CopyExternalPlaylistSheet(library, given, true));
    // shown() has already run the first read, "Read 1", so the two reloads below leave exactly two
    // jobs waiting.
    ASSERT_EQ(rows(*sheet).size(), 1);
    sheet->reload();
    sheet->reload();
    ASSERT_EQ(jobs.size(), 2u);
    // Taking the front job out of the queue lets the later reload run first, which turns the order
    // of the two reads round.
    auto older = std::move(jobs.front());
    jobs.pop_front();
    finishWork(); // the newer read, "Read 2"
    older();      // "Read 3", overtaken
    finishWork();
    EXPECT_TRUE(rows(*sheet).at(0).startsWith(QStringLiteral("Read 2\n")));
    // The pick must agree with the row on screen: had the late read replaced the playlists behind
    // it, "Read 3" would be copied.
    sheet->activateRow(0);
    EXPECT_EQ(steps.last(), QStringLiteral("copy Read 2"));
}

} // namespace
