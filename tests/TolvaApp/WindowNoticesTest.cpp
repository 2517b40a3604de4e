// Notices from any thread reach the window once, and a library write the disk refused is told there.
#include "Tolva/App/WindowNotices.h"

#include "TolvaCore/Foundation/NoticeEvents.h"
#include "TolvaCore/Library/Entities/DatabaseSong.h"
#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "../TolvaCore/LibraryTestFixture.h"
#include "ShownBanners.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using namespace Tolva;

class WindowNoticesTest : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        Notices::install(&noticeEvents);
        notices.emplace(stack, noticeEvents, nullptr, &library->events());
    }

    QStringList shown() const { return TolvaAppTesting::shownBanners(stack); }

    NoticeStack stack;
    NoticeEvents noticeEvents;
    std::optional<WindowNotices> notices;
};

TEST_F(WindowNoticesTest, ANoticePostedOnAnyThreadReachesTheWindowOnce)
{
    std::thread worker([] {
        Notices::post({Notice::Kind::importIncomplete, QStringLiteral("2 files were skipped."), QStringLiteral("bad.mp3")});
    });
    worker.join();
    EXPECT_TRUE(stack.banners().empty()); // it hops to the main thread first
    settle();
    EXPECT_EQ(shown(), QStringList{"2 files were skipped. | bad.mp3"});
}

// The launch posts before its window exists; what it posted in that turn still reaches the window.
TEST_F(WindowNoticesTest, ANoticePostedBeforeTheWindowIsBuiltReachesIt)
{
    notices.reset();
    Notices::post({Notice::Kind::folderUnavailable, QStringLiteral("The music folder cannot be reached."), {}});
    notices.emplace(stack, noticeEvents, nullptr, &library->events());
    settle();
    EXPECT_EQ(shown(), QStringList{"The music folder cannot be reached. | "});
}

// Events that went before the notice arrived are let go of: the notice is only logged.
TEST_F(WindowNoticesTest, ANoticeArrivingAfterItsEventsWentIsOnlyLogged)
{
    std::vector<Notice> heard;
    {
        NoticeEvents gone;
        QObject::connect(&gone, &NoticeEvents::posted, [&heard](const Notice& notice) { heard.push_back(notice); });
        Notices::install(&gone);
        Notices::post({Notice::Kind::readFailed, QStringLiteral("The list could not be read."), {}});
    }
    settle();
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(stack.banners().empty());
}

// A change the user made that the disk refused: the song keeps its stored value and the window says so.
TEST_F(WindowNoticesTest, AFailedLibraryWriteReachesTheWindow)
{
    saveRows({LibraryTesting::songRow(QStringLiteral("w"), QStringLiteral("Wave"))});
    bumpVersion();
    const auto song = std::dynamic_pointer_cast<DatabaseSong>(library->lookups().songForId(QStringLiteral("w")));
    ASSERT_TRUE(song);
    execute("CREATE TRIGGER fail_user_insert BEFORE INSERT ON user_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
            "CREATE TRIGGER fail_user_update BEFORE UPDATE ON user_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    song->setFavorite(true);
    settle();
    EXPECT_FALSE(song->isFavorite());
    ASSERT_EQ(stack.banners().size(), 1u);
    EXPECT_TRUE(shown().front().contains(QStringLiteral("disk full")));
}

} // namespace
