#include "WatchTransfer/Sync/WatchSyncEvaluation.h"
#include "WatchTransfer/Sync/WatchSyncSelection.h"

#include "Support/TemporaryHome.h"

#include "FakeWatchLink.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Tolva;
using WatchTesting::idsOf;
using WatchTesting::texts;
using Scope = WatchSyncSelection::Scope;

namespace {

// A copied song of `megabytes` × 1,000,000 bytes added `day` days into 2024.
SongRecord song(const char* id, int day, qint64 megabytes, bool system = false)
{
    SongRecord record;
    record.id = QString::fromUtf8(id);
    record.assetURL = record.id;
    record.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()).addDays(day);
    record.dateImported = record.dateAdded;
    record.fileSize = megabytes * 1'000'000;
    record.isSystemLibraryItem = system;
    return record;
}



} // namespace

TEST(WatchSyncEvaluation, ChoosesNewestFirstWithinTheBudget)
{
    const std::vector<SongRecord> library = {
        song("old", 1, 2), song("b", 5, 3), song("a", 5, 3), song("new", 9, 4), song("system", 20, 1, true),
    };
    const QHash<QString, std::vector<QString>> playlists = {
        {QStringLiteral("p"), texts({"old", "system"})},
        {QStringLiteral("q"), texts({"b"})},
    };
    const struct {
        const char* name;
        Scope scope;
        qint64 capacity;
        std::vector<QString> expected;
    } cases[] = {
        {"everything fits", Scope::library(), 100, texts({"new", "a", "b", "old"})},
        {"nothing at zero", Scope::library(), 0, {}},
        {"nothing below zero", Scope::library(), -3, {}},
        {"stops at the first that passes", Scope::library(), 9, texts({"new", "a"})},
        {"newest alone too large", Scope::library(), 3, {}},
        {"exactly full", Scope::library(), 12, texts({"new", "a", "b", "old"})},
        {"playlists in scope, system songs never", Scope::playlists(texts({"p", "q"})), 100, texts({"b", "old"})},
        {"unknown playlist", Scope::playlists(texts({"gone"})), 100, {}},
        {"no playlists", Scope::playlists({}), 100, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(WatchSyncEvaluation::desiredSongs(library, c.scope, c.capacity, playlists)), c.expected) << c.name;
}

TEST(WatchSyncSelection, ReadsOnlyWhatWasStoredWhole)
{
    const struct {
        const char* json;
        std::optional<WatchSyncSelection> expected;
    } cases[] = {
        {R"({"capacityMB":512,"scope":{"library":{}}})", WatchSyncSelection{Scope::library(), 512}},
        {R"({"scope":{"playlists":{"_0":["b","a"]}},"capacityMB":0})", WatchSyncSelection{Scope::playlists(texts({"b", "a"})), 0}},
        {R"({"capacityMB":512,"scope":{}})", std::nullopt},
        {R"({"capacityMB":512,"scope":{"library":{},"playlists":{"_0":[]}}})", std::nullopt},
        {R"({"scope":{"library":{}}})", std::nullopt},
        {R"({"capacityMB":512,"scope":{"playlists":{}}})", std::nullopt},
        {R"({"capacityMB":512,"scope":{"playlists":{"_0":[1]}}})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WatchSyncSelection::decoded(QByteArray(c.json)), c.expected) << c.json;

    const WatchSyncSelection chosen{Scope::playlists(texts({"x", "y"})), 64};
    EXPECT_EQ(WatchSyncSelection::decoded(chosen.encoded()), chosen);
    EXPECT_NE(chosen, (WatchSyncSelection{Scope::playlists(texts({"y", "x"})), 64}));

    TestSupport::TemporaryHome home;
    EXPECT_EQ(WatchSyncSelection::load(), WatchSyncSelection{});
    chosen.store();
    EXPECT_EQ(WatchSyncSelection::load(), chosen);
}
