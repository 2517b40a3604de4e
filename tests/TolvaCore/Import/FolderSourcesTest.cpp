// Connected folders are stored and read back, connected once even through links; an unreadable setting kept aside.
#include "Support/TemporaryHome.h"

#include "TolvaCore/Import/FolderSources.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Tolva;
using VeskKitCore::Defaults;

namespace {

// Checks the stored list of connected folders from outside, by calling FolderSourceStore and then
// reading back both its list and the raw "folderSources" setting. The sources a test holds are
// copies: a changed copy reaches the list only through update(), and the list is read again with
// all() to see the effect. Each test counts the stored sources, so it has to begin with none
// stored. The fixture gives it one existing folder in a temporary home, and further folders and
// links are made beside that one.
class FolderSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last path component is what the round trip test expects back as the display name,
        // space included.
        folder = home.path() + QStringLiteral("/Shared Music");
        QDir().mkpath(folder);
    }

    TestSupport::TemporaryHome home;
    QString folder;
};

} // namespace

TEST_F(FolderSourcesTest, SourcesRoundTripWithAndWithoutAbsorptionDate)
{
    EXPECT_TRUE(FolderSourceStore::all().empty());
    const std::optional<FolderSource> added = FolderSourceStore::addFolder(folder);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->displayName, QStringLiteral("Shared Music"));
    // Compared with the canonical path, since the temporary home may itself be reached through a
    // link.
    EXPECT_EQ(added->resolvedPath(), QDir(folder).canonicalPath());

    FolderSource absorbed = *added;
    // A whole second in UTC, so that storing it as a number of seconds loses nothing and the
    // comparison below can be exact.
    absorbed.lastAbsorbedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // The copy keeps its id, so the stored entry is replaced and the count stays at 1.
    FolderSourceStore::update(absorbed);
    const std::vector<FolderSource> stored = FolderSourceStore::all();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front(), absorbed);

    // The stored form: upper-case identifier, Base64 bookmark, seconds since 2001 only when present.
    const QJsonArray array = QJsonDocument::fromJson(*Defaults::dataFor(Defaults::Key(QStringLiteral("folderSources")))).array();
    const QJsonObject object = array.at(0).toObject();
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), added->id.toString(QUuid::WithoutBraces).toUpper());
    // From 2001-01-01 00:00 to 2024-05-01 12:00 UTC is 8521.5 days, or 736257600 seconds.
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("lastAbsorbedAt")).toDouble(),
                     QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(*absorbed.lastAbsorbedAt));
    // This copy was taken before the date was set; without a date the key is left out altogether.
    EXPECT_FALSE(added->toJson().contains(QStringLiteral("lastAbsorbedAt")));
}

TEST_F(FolderSourcesTest, AFolderIsConnectedOnceAlsoThroughASymbolicLink)
{
    ASSERT_TRUE(FolderSourceStore::addFolder(folder));
    ASSERT_TRUE(QFile::link(folder, home.path() + QStringLiteral("/link")));
    // The path differs as text but leads to the same folder, so nothing is added and the result is
    // empty.
    EXPECT_FALSE(FolderSourceStore::addFolder(home.path() + QStringLiteral("/link")));
    EXPECT_EQ(FolderSourceStore::all().size(), 1u);
    EXPECT_FALSE(FolderSourceStore::addFolder(home.path() + QStringLiteral("/missing")));
}

TEST_F(FolderSourcesTest, UnreadableSettingIsKeptAsideNeverOverwritten)
{
    // The closing bracket of the array is missing, so these bytes do not parse as JSON.
    const QByteArray garbage("[{\"id\": 42}");
    Defaults::setData(garbage, Defaults::Key(QStringLiteral("folderSources")));
    // stored() lets a caller tell an unreadable setting from a readable one, whereas all() gives a
    // plain empty list.
    EXPECT_FALSE(FolderSourceStore::stored());
    EXPECT_TRUE(FolderSourceStore::all().empty());

    ASSERT_TRUE(FolderSourceStore::addFolder(folder));
    EXPECT_EQ(FolderSourceStore::all().size(), 1u);
    // The old bytes are still there under a key of their own.
    bool keptAside = false;
    // The full name of the spare key is not fixed here, so the settings are searched by its
    // prefix.
    const QVariantMap values = VeskKitCore::DefaultsStore::standard().snapshot();
    for (auto entry = values.begin(); entry != values.end(); ++entry) {
        if (entry.key().startsWith(QStringLiteral("folderSources.unreadable-")))
            keptAside = Defaults::dataFor(Defaults::Key(entry.key())) == garbage;
    }
    EXPECT_TRUE(keptAside);
}

TEST_F(FolderSourcesTest, UpdatingAnUnknownSourceChangesNothingRemovingSavesTheRest)
{
    const auto first = FolderSourceStore::addFolder(folder);
    QDir().mkpath(home.path() + QStringLiteral("/Second"));
    const auto second = FolderSourceStore::addFolder(home.path() + QStringLiteral("/Second"));
    ASSERT_TRUE(first && second);
    FolderSource stranger = *first;
    // Everything but the id and name still matches the first source, which shows that update()
    // goes by id and not by folder.
    stranger.id = QUuid::createUuid();
    stranger.displayName = QStringLiteral("Stranger");
    FolderSourceStore::update(stranger);
    // Comparing whole vectors also checks that sources stay in the order they were added.
    EXPECT_EQ(FolderSourceStore::all(), (std::vector<FolderSource>{*first, *second}));
    FolderSourceStore::remove(first->id, nullptr, {});
    EXPECT_EQ(FolderSourceStore::all(), std::vector<FolderSource>{*second});
}

TEST_F(FolderSourcesTest, ASourceWhoseFolderWentAwayDoesNotResolve)
{
    const auto source = FolderSourceStore::addFolder(folder);
    ASSERT_TRUE(source);
    // Another folder exists beside it, so it cannot reuse the first one's inode.
    const QString other = home.path() + QStringLiteral("/Other");
    QDir().mkpath(other);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(source->resolvedPath());
    // Another folder under the same name: reached, and its bookmark renewed.
    ASSERT_TRUE(QDir().rename(other, folder));
    EXPECT_TRUE(source->resolvedPath());
    // Resolving the constant copy renews the bookmark in the store only, so the copy still holds
    // the old one to compare with. The call to resolvedPath() above has to come first.
    EXPECT_NE(FolderSourceStore::all().front().bookmark, source->bookmark);
}
