#include "Tolva/Window/SongRows.h"
#include "Tolva/Window/SongsModel.h"
#include "Tolva/Window/SongsPane.h"

#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaModel/Library/SearchFolding.h"

#include "../../TolvaCore/LibraryTestFixture.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace Tolva;

Tolva::SongRecord songsPaneRow(const char* id, const char* title, const char* artist, const char* album)
{
    Tolva::SongRecord row = LibraryTesting::songRow(QString::fromUtf8(id), QString::fromUtf8(title));
    row.artistName = QString::fromUtf8(artist);
    row.albumTitle = QString::fromUtf8(album);
    return row;
}

// Work the pane sends to workers waits here until the test runs it, in the order the test chooses.
struct HeldWorkers {
    std::deque<std::function<void()>> jobs;
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
    }
    void runAll()
    {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
};

class SongsPaneTest : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        saveRows({songsPaneRow("1", "Café del Mar", "Energy 52", "Café del Mar"),
                  songsPaneRow("2", "Blue Monday", "New Order", "Power, Corruption & Lies"),
                  songsPaneRow("3", "Age of Consent", "New Order", "Power, Corruption & Lies"),
                  songsPaneRow("4", "Teardrop", "Massive Attack", "Mezzanine")});
        bumpVersion();
        settle();
        SongsPane::Actions actions;
        actions.play = [this](const SongList& songs, std::size_t start) {
            played = LibraryTesting::identifiers(songs);
            playedFrom = start;
        };
        actions.perform = [this](const QString& command) { performed << command; };
        actions.selectSongs = [this](const SongList& songs) { selected = LibraryTesting::identifiers(songs); };
        actions.inBackground = workers.runner();
        pane = std::make_unique<SongsPane>(library, actions);
        pane->resize(600, 400);
        pane->show();
        finishWork();
    }

    void finishWork()
    {
        workers.runAll();
        time.runPending();
    }

    QStringList shownTitles() const
    {
        QStringList titles;
        for (const SongRow& row : *pane->model()->rows())
            titles << row.title;
        titles.sort();
        return titles;
    }

    HeldWorkers workers;
    std::unique_ptr<SongsPane> pane;
    QStringList played;
    std::size_t playedFrom = 0;
    QStringList performed;
    QStringList selected;
};

TEST_F(SongsPaneTest, ShowsTheLibrarysSongsReadOffTheGuiThreadAndFollowsChanges)
{
    EXPECT_EQ(pane->model()->rowCount(), 4);
    EXPECT_EQ(pane->model()->index(0, SongsModel::artistColumn).data().toString().isEmpty(), false);

    saveRows({songsPaneRow("5", "Windowlicker", "Aphex Twin", "Windowlicker")});
    bumpVersion();
    VeskKitCore::NotificationCenter::defaultCenter().post(LibraryNotifications::didUpdate());
    EXPECT_EQ(pane->model()->rowCount(), 4); // nothing is read on the GUI thread
    time.runPending();
    ASSERT_EQ(workers.jobs.size(), 1u);
    finishWork();
    EXPECT_TRUE(shownTitles().contains(QStringLiteral("Windowlicker")));
}

TEST_F(SongsPaneTest, DoubleClickAndReturnPlayFromTheRowAndSpacePausesThroughTheMenuCommand)
{
    const QStringList order = [this] {
        QStringList ids;
        for (const SongRow& row : *pane->model()->rows())
            ids << row.song->identifier();
        return ids;
    }();
    QTableView* table = pane->table();
    const QRect second = table->visualRect(pane->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(played, order);
    EXPECT_EQ(playedFrom, 1u);

    table->setFocus();
    table->setCurrentIndex(pane->model()->index(3, 0));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(playedFrom, 3u);

    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(performed, QStringList{QStringLiteral("playPause")});
    // Space typed into search is text, not a command.
    pane->searchField()->setFocus();
    QTest::keyClick(pane->searchField(), Qt::Key_Space);
    EXPECT_EQ(performed.size(), 1);
}

TEST_F(SongsPaneTest, SearchWaitsForTypingToPauseAndRunsOnlyTheLastQuery)
{
    QTest::keyClicks(pane->searchField(), QStringLiteral("new"));
    time.advanceSeconds(0.19);
    EXPECT_TRUE(workers.jobs.empty());
    EXPECT_EQ(pane->model()->rowCount(), 4);
    time.advanceSeconds(0.02);
    ASSERT_EQ(workers.jobs.size(), 1u); // one search, for "new"; "n" and "ne" found a newer token
    finishWork();
    EXPECT_EQ(shownTitles(), (QStringList{"Age of Consent", "Blue Monday"}));
    // The first result is the target of Return.
    EXPECT_EQ(pane->table()->selectionModel()->selectedRows().size(), 1);

    pane->searchField()->setText(QStringLiteral("cafe"));
    time.advanceSeconds(0.2);
    finishWork();
    EXPECT_EQ(shownTitles(), QStringList{"Café del Mar"}); // folded: case and accents ignored
    pane->searchField()->setText(QStringLiteral("order blue"));
    time.advanceSeconds(0.2);
    finishWork();
    EXPECT_EQ(shownTitles(), QStringList{"Blue Monday"}); // every word, in any field

    // Clearing shows every song at once and drops the search still waiting.
    pane->searchField()->setText(QStringLiteral("tear"));
    pane->searchField()->clear();
    EXPECT_EQ(pane->model()->rowCount(), 4);
    time.advanceSeconds(0.3);
    finishWork();
    EXPECT_EQ(pane->model()->rowCount(), 4);
}

TEST_F(SongsPaneTest, FromTheSearchFieldReturnPlaysTheFirstResultEscapeClearsAndDownEntersTheList)
{
    pane->searchField()->setFocus();
    QTest::keyClick(pane->searchField(), Qt::Key_Return);
    EXPECT_TRUE(played.isEmpty()); // no query, nothing chosen
    QTest::keyClicks(pane->searchField(), QStringLiteral("teardrop"));
    time.advanceSeconds(0.2);
    finishWork();
    QTest::keyClick(pane->searchField(), Qt::Key_Return);
    EXPECT_EQ(played, QStringList{QStringLiteral("4")});
    EXPECT_EQ(playedFrom, 0u);

    QTest::keyClick(pane->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(pane->searchField()->text().isEmpty());
    EXPECT_EQ(pane->model()->rowCount(), 4);

    QTest::keyClick(pane->searchField(), Qt::Key_Down);
    EXPECT_EQ(pane->focusWidget(), pane->table());
    EXPECT_TRUE(pane->table()->currentIndex().isValid());
}

TEST_F(SongsPaneTest, TheSelectedRowsAreTheSongsTheMenuCommandsActOn)
{
    const auto idAt = [this](int row) { return (*pane->model()->rows())[static_cast<std::size_t>(row)].song->identifier(); };
    QTableView* table = pane->table();
    table->selectRow(1);
    EXPECT_EQ(selected, QStringList{idAt(1)});
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, table->visualRect(pane->model()->index(3, 0)).center());
    EXPECT_EQ(selected, (QStringList{idAt(1), idAt(3)}));
    // New rows (a search) leave nothing selected behind.
    pane->search(QStringLiteral("zzz"));
    time.advanceSeconds(0.2);
    finishWork();
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(SongsPaneTest, ResultsOfAnOlderQueryArrivingLateAreDropped)
{
    pane->search(QStringLiteral("teardrop"));
    time.advanceSeconds(0.2);
    ASSERT_EQ(workers.jobs.size(), 1u);
    auto older = std::move(workers.jobs.front());
    workers.jobs.clear();
    // The older search had started: its worker had already passed the token check.
    pane->search(QStringLiteral("monday"));
    time.advanceSeconds(0.2);
    finishWork();
    EXPECT_EQ(shownTitles(), QStringList{"Blue Monday"});
    older();
    time.runPending();
    EXPECT_EQ(shownTitles(), QStringList{"Blue Monday"});
}

TEST(SongRowsTest, FilterKeepsRowsHoldingEveryWord)
{
    auto rows = std::make_shared<std::vector<SongRow>>();
    for (const char* text : {"alpha beta", "beta gamma", "Ålpha"})
        rows->push_back({nullptr, QString::fromUtf8(text), {}, {}, foldedForSearch(QString::fromUtf8(text))});
    const SongRowList all = rows;
    const struct {
        const char* query;
        std::size_t count;
    } cases[] = {{"", 3}, {"   ", 3}, {"alpha", 2}, {"BETA", 2}, {"beta alpha", 1}, {"delta", 0}, {"a", 3}};
    for (const auto& query : cases)
        EXPECT_EQ(SongRows::filter(all, QString::fromUtf8(query.query))->size(), query.count) << query.query;
}

} // namespace
