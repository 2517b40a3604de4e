// The inspector shows the selected songs and saves edits before its page changes, hides or goes.
#include "Tolva/Window/InspectorColumn.h"

#include "TolvaModel/Entities/Song.h"

#include "Support/TemporaryHome.h"
#include "TolvaApp/Window/SavingPage.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Tolva;

using TestSupport::SavingPage;

SongPtr inspectedSong(const char* file)
{
    return std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(QString::fromLatin1(file))});
}

class InspectorColumnTest : public ::testing::Test {
protected:
    std::unique_ptr<InspectorColumn> make()
    {
        auto column = std::make_unique<InspectorColumn>([this](const SongList& songs) {
            ++pagesMade;
            auto* page = new SavingPage(saves, songs);
            last = page;
            return page;
        });
        return column;
    }

    TestSupport::TemporaryHome home;
    int pagesMade = 0;
    int saves = 0;
    QPointer<SavingPage> last;
};

TEST_F(InspectorColumnTest, ShowsTheSelectedSongsOnceAndRemembersThatItShows)
{
    const auto column = make();
    EXPECT_FALSE(InspectorColumn::storedVisible());
    column->setSongs({inspectedSong("/m/a.flac")});
    EXPECT_EQ(pagesMade, 0); // a hidden column makes nothing
    column->showColumn();
    column->showColumn();
    EXPECT_FALSE(column->isHidden());
    EXPECT_TRUE(InspectorColumn::storedVisible());
    EXPECT_TRUE(column->isShowing());
    ASSERT_TRUE(last);
    ASSERT_EQ(last->songs.size(), 1u);
    EXPECT_EQ(column->width(), InspectorColumn::columnWidth);

    column->hideColumn();
    column->hideColumn();
    EXPECT_TRUE(column->isHidden());
    EXPECT_FALSE(column->isShowing());
    EXPECT_FALSE(InspectorColumn::storedVisible());
    column->setSongs({inspectedSong("/m/a.flac")}); // the same songs, newly made objects
    column->showColumn();
    EXPECT_EQ(pagesMade, 1); // not reloaded
    EXPECT_FALSE(column->isHidden());
    EXPECT_TRUE(InspectorColumn::storedVisible());
}

TEST_F(InspectorColumnTest, EditsAreSavedBeforeThePageChangesHidesOrGoes)
{
    auto column = make();
    column->setSongs({inspectedSong("/m/a.flac")});
    column->showColumn();
    QPointer<SavingPage> first = last;
    column->setSongs({inspectedSong("/m/b.flac"), inspectedSong("/m/c.flac")});
    EXPECT_EQ(saves, 1); // the first page saved before it was replaced
    EXPECT_NE(last, first);
    EXPECT_EQ(last->songs.size(), 2u);

    column->hideColumn();
    EXPECT_EQ(saves, 2);
    column->setSongs({inspectedSong("/m/d.flac")}); // hidden: nothing made, nothing saved
    EXPECT_EQ(pagesMade, 2);
    EXPECT_EQ(saves, 2);
    column->showColumn();
    EXPECT_EQ(pagesMade, 3);

    column->commitEdits(); // the window closes: saved, and kept
    EXPECT_EQ(saves, 4);   // the replaced page saved on its way out too
    EXPECT_TRUE(last);
    column.reset();
    EXPECT_EQ(saves, 5);
}

} // namespace
