// The songs pane: read off the GUI thread, rows play, a search runs only once typing pauses and follows changes.
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Common/LibraryEmptyStateView.h"

#include "../Browse/BrowseTesting.h"

#include "TolvaUI/Cells/CellRoles.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

class SongsPaneTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        // Without the library's shuffle, a chosen row plays the list from it.
        WindowServices listPlays = services;
        listPlays.shuffleLibraryFrom = nullptr;
        pane = shown(new SongsPane(listPlays), QSize(600, 400));
    }

    QStringList shownTitles() const
    {
        QStringList titles;
        for (int row = 0; row < pane->model()->rowCount(); ++row)
            if (pane->model()->pathOf(row))
                titles << pane->model()->index(row).data().toString();
        titles.sort();
        return titles;
    }

    QStringList shownIdentifiers() const
    {
        QStringList ids;
        for (int row = 0; row < pane->model()->rowCount(); ++row)
            if (pane->model()->pathOf(row))
                ids << pane->model()->identifierAt(row);
        return ids;
    }

    void searchFor(const QString& query)
    {
        pane->searchField()->setText(query);
        time.advanceSeconds(SongsPane::searchDelay);
        finishWork();
    }

    QRect rectOf(int row) const { return pane->list()->visualRect(pane->model()->index(row)); }

    SongsPane* pane = nullptr;
};

TEST_F(SongsPaneTest, ShowsTheLibrarysSongsReadOffTheGuiThreadAndFollowsChanges)
{
    EXPECT_EQ(shownTitles().size(), 7);
    EXPECT_FALSE(pane->model()->index(0).data(CellRoles::subtitle).toString().isEmpty());

    saveRows({BrowseTesting::browseRow("8", "Windowlicker", "Aphex Twin", "Windowlicker")});
    changeLibrary();
    time.runPending();
    EXPECT_EQ(shownTitles().size(), 7); // nothing is read on the GUI thread
    ASSERT_FALSE(jobs.empty());
    finishWork();
    EXPECT_TRUE(shownTitles().contains(QStringLiteral("Windowlicker")));
}

TEST_F(SongsPaneTest, DoubleClickAndReturnPlayFromTheRowAndSpacePausesThroughTheMenuCommand)
{
    const QStringList order = shownIdentifiers();
    QListView* list = pane->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rectOf(1).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rectOf(1).center());
    finishWork();
    EXPECT_EQ(played, order);
    EXPECT_EQ(playedFrom, 1u);

    list->setFocus();
    list->setCurrentIndex(pane->model()->index(3));
    QTest::keyClick(list, Qt::Key_Return);
    finishWork();
    EXPECT_EQ(playedFrom, 3u);

    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::playPause});
    // Space typed into search is text, not a command.
    pane->searchField()->setFocus();
    QTest::keyClick(pane->searchField(), Qt::Key_Space);
    EXPECT_EQ(performed.size(), 1u);
}

TEST_F(SongsPaneTest, SearchWaitsForTypingToPauseAndRunsOnlyTheLastQuery)
{
    QTest::keyClicks(pane->searchField(), QStringLiteral("mon"));
    time.advanceSeconds(SongsPane::searchDelay - 0.01);
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(shownTitles().size(), 7);
    time.advanceSeconds(0.02);
    ASSERT_EQ(jobs.size(), 1u); // one read, for "mon"; "m" and "mo" found a newer query
    finishWork();
    EXPECT_EQ(shownTitles(), (QStringList{"Blue Monday", "Ceremony"}));
    // The first result is the target of Return.
    EXPECT_EQ(pane->list()->selectionModel()->selectedIndexes().size(), 1);

    const struct {
        const char* query;
        QStringList titles;
    } cases[] = {
        {"cafe", {"Café del Mar"}},          // case and accents ignored
        {"DAY blue", {"Blue Monday"}},       // every word, in any order
        {"звез", {"Звезда"}},                // other scripts
        {"mon zzz", {}},                     // a word that finds nothing
        {"  ", {"Age of Consent", "Angel", "Blue Monday", "Café del Mar", "Ceremony", "Teardrop", "Звезда"}},
    };
    for (const auto& query : cases) {
        searchFor(QString::fromUtf8(query.query));
        EXPECT_EQ(shownTitles(), query.titles) << query.query;
    }

    // A search that finds nothing is an empty list, not the empty library's invitation.
    searchFor(QStringLiteral("zzz"));
    EXPECT_TRUE(shownTitles().isEmpty());
    EXPECT_FALSE(pane->showsEmptyState());
    // Clearing drops the search still waiting and shows every song.
    pane->searchField()->setText(QStringLiteral("tear"));
    pane->searchField()->clear();
    time.advanceSeconds(0.3);
    finishWork();
    EXPECT_EQ(shownTitles().size(), 7);
}

TEST_F(SongsPaneTest, SearchWordsAreFoundInTitlesAlbumsAndArtistsAlike)
{
    const struct {
        const char* query;
        QStringList titles;
    } cases[] = {
        {"order", {"Age of Consent", "Blue Monday", "Ceremony"}}, // an artist
        {"mezz", {"Angel", "Teardrop"}},                          // an album
        {"substance", {"Ceremony"}},
        {"massive angel", {"Angel"}},                             // an artist's word and a title's
        {"new lies", {"Age of Consent", "Blue Monday"}},          // an artist's word and an album's
        {"кино", {"Звезда"}},
        {"солнце", {"Звезда"}},
        {"order tear", {}},                                       // each word found, never in one song
    };
    for (const auto& query : cases) {
        searchFor(QString::fromUtf8(query.query));
        EXPECT_EQ(shownTitles(), query.titles) << query.query;
    }

    // A song moved to another album is found under its new album's words.
    saveRows({BrowseTesting::browseRow("3", "Ceremony", "New Order", "Mezzanine", 3)});
    changeLibrary();
    finishWork();
    searchFor(QStringLiteral("mezz"));
    EXPECT_EQ(shownTitles(), (QStringList{"Angel", "Ceremony", "Teardrop"}));
}

TEST_F(SongsPaneTest, ASearchFollowsChangesOfTheLibrary)
{
    searchFor(QStringLiteral("angel"));
    EXPECT_EQ(shownTitles(), QStringList{"Angel"});
    saveRows({BrowseTesting::browseRow("8", "Angel Eyes", "Roxy Music", "Flesh and Blood")});
    changeLibrary();
    finishWork();
    EXPECT_EQ(shownTitles(), (QStringList{"Angel", "Angel Eyes"}));
}

TEST_F(SongsPaneTest, FromTheSearchFieldReturnPlaysTheFirstResultEscapeClearsAndDownEntersTheList)
{
    pane->searchField()->setFocus();
    QTest::keyClick(pane->searchField(), Qt::Key_Return);
    finishWork();
    EXPECT_TRUE(played.isEmpty()); // no query, nothing chosen
    QTest::keyClicks(pane->searchField(), QStringLiteral("teardrop"));
    time.advanceSeconds(SongsPane::searchDelay);
    finishWork();
    QTest::keyClick(pane->searchField(), Qt::Key_Return);
    finishWork();
    EXPECT_EQ(played, QStringList{QStringLiteral("4")});
    EXPECT_EQ(playedFrom, 0u);

    QTest::keyClick(pane->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(pane->searchField()->text().isEmpty());
    finishWork();
    EXPECT_EQ(shownTitles().size(), 7);

    QTest::keyClick(pane->searchField(), Qt::Key_Down);
    EXPECT_EQ(pane->focusWidget(), pane->list());
    EXPECT_TRUE(pane->list()->currentIndex().isValid());
}

TEST_F(SongsPaneTest, TheSelectedRowsAreTheSongsTheMenuCommandsActOn)
{
    const QStringList ids = shownIdentifiers();
    QListView* list = pane->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rectOf(1).center());
    EXPECT_EQ(selected, QStringList{ids.at(1)});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rectOf(3).center());
    EXPECT_EQ(selected, (QStringList{ids.at(1), ids.at(3)}));
    // New rows (a search) leave nothing selected behind.
    searchFor(QStringLiteral("zzz"));
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(SongsPaneTest, ResultsOfAnOlderQueryArrivingLateAreDropped)
{
    pane->search(QStringLiteral("teardrop"));
    time.advanceSeconds(SongsPane::searchDelay);
    ASSERT_EQ(jobs.size(), 1u);
    auto older = std::move(jobs.front());
    jobs.clear();
    // The older read had started: its worker runs after the newer one's.
    pane->search(QStringLiteral("monday"));
    time.advanceSeconds(SongsPane::searchDelay);
    finishWork();
    EXPECT_EQ(shownTitles(), QStringList{"Blue Monday"});
    older();
    finishWork();
    EXPECT_EQ(shownTitles(), QStringList{"Blue Monday"});
}

} // namespace
