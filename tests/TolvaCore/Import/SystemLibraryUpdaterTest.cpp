// The system library's import: nothing when denied, only new items when partial, notices once it settles.
#include "TolvaCore/Import/SystemLibraryUpdater.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Runs a SystemLibraryUpdater against a music library held in memory, whose authorization, songs
// and playlists are plain fields that a test sets. The import tests look at the returned songs,
// the URLs left out and the reported progress. The notice test passes its times in by hand, so the
// quiet period goes by without waiting.
class FakeSystemLibrary final : public SystemMusicLibrary {
public:
    SystemLibraryAuthorization authorization() const override { return status; }
    std::vector<SystemMediaItem> songs() const override { return items; }
    std::vector<SystemMediaPlaylist> playlists() const override { return lists; }

    SystemLibraryAuthorization status = SystemLibraryAuthorization::authorized;
    std::vector<SystemMediaItem> items;
    std::vector<SystemMediaPlaylist> lists;
};

SystemMediaItem item(const QString& url, const QString& title)
{
    SystemMediaItem made;
    made.assetURL = QUrl(url);
    made.title = title;
    made.playCount = 4;
    return made;
}

} // namespace

TEST(SystemLibraryUpdater, UnavailableOrDeniedLibrariesImportNothing)
{
    for (const auto status : {SystemLibraryAuthorization::unavailable, SystemLibraryAuthorization::denied}) {
        auto fake = std::make_shared<FakeSystemLibrary>();
        fake->status = status;
        fake->items = {item(QStringLiteral("ipod-library://item?id=1"), QStringLiteral("A"))};
        SystemLibraryUpdater updater({}, fake);
        // Comparing the whole list demands exactly one report, of 1.0, so a refused import still
        // tells its caller that it has finished.
        std::vector<double> progress;
        const auto result = updater.performImport(false, {}, [&](double fraction) { progress.push_back(fraction); });
        EXPECT_TRUE(result.songs.empty());
        EXPECT_EQ(progress, std::vector<double>{1.0});
        EXPECT_FALSE(updater.hasSystemLibrarySongs());
    }
    // A null library counts as not authorized instead of being dereferenced.
    EXPECT_FALSE(SystemLibraryUpdater({}, nullptr).isAuthorized());
}

TEST(SystemLibraryUpdater, PartialImportsBringOnlyNewItemsAndNameTheOthers)
{
    auto fake = std::make_shared<FakeSystemLibrary>();
    // Two entries share the URL with id=2. The full import keeps both, giving three songs from
    // four items, while the partial one yields a single "New".
    fake->items = {item(QStringLiteral("ipod-library://item?id=1"), QStringLiteral("Held")),
                   item(QStringLiteral("ipod-library://item?id=2"), QStringLiteral("New")),
                   item(QStringLiteral("ipod-library://item?id=2"), QStringLiteral("Same URL again"))};
    SystemMediaItem cloud = item(QStringLiteral("ipod-library://item?id=3"), QStringLiteral("Cloud"));
    cloud.isCloudItem = true;
    fake->items.push_back(cloud);
    SystemLibraryUpdater updater({}, fake);

    const auto full = updater.performImport(false, {});
    EXPECT_EQ(full.songs.size(), 3u); // the cloud item yields no song
    EXPECT_TRUE(full.otherExistingURLs.empty());
    EXPECT_TRUE(full.songs.front()->isSystemLibraryItem());
    EXPECT_EQ(full.songs.front()->playCount(), 4);

    double last = 0;
    const auto partial = updater.performImport(true, {QStringLiteral("ipod-library://item?id=1")}, [&](double f) { last = f; });
    QStringList titles;
    for (const auto& song : partial.songs)
        titles << song->title().value_or(QString());
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("New")}));
    // The held item is named here instead of being converted again. The full import above was
    // given no held URLs and leaves this list empty.
    EXPECT_EQ(partial.otherExistingURLs, std::vector<QUrl>{QUrl(QStringLiteral("ipod-library://item?id=1"))});
    // Two items to convert (one is a cloud item): (2 + 3) / (2 + 5).
    EXPECT_DOUBLE_EQ(last, 5.0 / 7.0);
}

TEST(SystemLibraryUpdater, ChangeNoticesAreSentOnceAfterTenQuietSeconds)
{
    SystemLibraryUpdater updater({}, std::make_shared<FakeSystemLibrary>());
    const QDateTime start(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
    updater.receiveUpdateRequest(start);
    updater.receiveUpdateRequest(start.addSecs(4));
    // The second request, at 4 s, restarts the wait. At 9 s only 5 s have been quiet, at 14 s
    // exactly 10 s, which is not yet enough, and at 15 s the 11 quiet seconds let the notice go.
    EXPECT_FALSE(updater.sendUpdateRequestIfQuiet(start.addSecs(9)));
    EXPECT_FALSE(updater.sendUpdateRequestIfQuiet(start.addSecs(14)));
    EXPECT_TRUE(updater.sendUpdateRequestIfQuiet(start.addSecs(15)));
    EXPECT_FALSE(updater.hasPendingRequest());
    // Sending cleared the request, so a longer silence sends nothing more.
    EXPECT_FALSE(updater.sendUpdateRequestIfQuiet(start.addSecs(40)));
}
