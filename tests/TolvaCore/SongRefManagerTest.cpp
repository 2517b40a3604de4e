// Song references ask the library once, then answer from the map, and follow the library through a rebuild.
#include "CoreTestSupport.h"

#include "TolvaCore/References/SongRefManager.h"

#include <QFile>

#include <thread>

using namespace CoreTest;

namespace {

class SongRefManagerTest : public CoreFixture {
protected:
    SongRefManager& manager = *library.refs;

    // Runs a whole rebuild as the library does: begin, resolve on the background queue, finish on
    // the main queue.
    void rebuild()
    {
        manager.requestRebuild();
        drainBackground();
    }
};

TEST_F(SongRefManagerTest, MissAsksTheLibraryOnceThenAnswersFromTheMap)
{
    const auto song = makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 2);
    library.setSongs({song});
    const auto ref = SongRef::make(library.refs.get(), QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("B"), 2);

    EXPECT_EQ(manager.song(ref), song);
    EXPECT_EQ(manager.song(ref), song);
    EXPECT_EQ(library.lookups.load(), 1);
    EXPECT_EQ(ref->songIdentifier(), song->identifier());
}

TEST_F(SongRefManagerTest, ResolvingWithoutTrackNumberFillsItInAndMovesTheEntry)
{
    const auto song = makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 5);
    library.setSongs({song});
    const auto ref = SongRef::make(library.refs.get(), QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("B"), std::nullopt);
    const SongRefKey oldKey = ref->key();

    EXPECT_EQ(manager.song(ref), song);
    EXPECT_EQ(ref->trackNumber(), 5);

    // The three-field key no longer answers from the map: a fresh reference with it asks the library.
    library.setSongs({});
    const auto sameOldKey = SongRef::make(library.refs.get(), oldKey.songTitle, oldKey.albumArtistName, oldKey.albumTitle, std::nullopt);
    EXPECT_EQ(manager.song(sameOldKey), nullptr);
    EXPECT_EQ(manager.song(ref), song);
}

TEST_F(SongRefManagerTest, AReferenceThatResolvesToNothingKeepsItsIdentifier)
{
    const auto song = makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 1);
    const auto ref = SongRef::make(library.refs.get(), song);
    const auto identifier = ref->songIdentifier();
    manager.resetForTesting();

    EXPECT_EQ(manager.song(ref), nullptr);
    EXPECT_EQ(ref->songIdentifier(), identifier);
    library.setSongs({song});
    EXPECT_EQ(manager.song(ref), song); // a later call tries the library again
}

TEST_F(SongRefManagerTest, RebuildResolvesOnlyRegisteredKeysAndFollowsTheLibrary)
{
    const auto before = makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 1, "old-name");
    const auto other = makeSong("C", QStringLiteral("X"), QStringLiteral("B"), 2);
    library.setSongs({before, other});
    const auto ref = SongRef::make(library.refs.get(), before);
    const auto otherRef = SongRef::make(library.refs.get(), other);
    rebuild(); // resolves both registered keys and forgets the registrations
    EXPECT_EQ(manager.mappedKeyCount(), 2u);

    // The library reloads: a renamed file gives a new song object and identifier with the same tags.
    const auto after = makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 1, "new-name");
    library.setSongs({after, other});
    SongRef::make(library.refs.get(), QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("B"), 1);
    const std::int64_t generation = manager.generation();
    const int lookupsBefore = library.lookups.load();
    rebuild();

    EXPECT_EQ(library.lookups.load() - lookupsBefore, 1); // only the key registered since
    EXPECT_EQ(manager.generation(), generation + 1);
    EXPECT_FALSE(manager.isRebuilding());
    EXPECT_EQ(manager.registeredKeyCount(), 0u);
    EXPECT_EQ(manager.mappedKeyCount(), 1u);
    EXPECT_EQ(manager.song(ref), after);
    EXPECT_EQ(ref->songIdentifier(), after->identifier());
    EXPECT_EQ(manager.song(otherRef), other); // dropped from the map, resolved again on demand
}

TEST_F(SongRefManagerTest, TitlesHoldingTheSeparatorKeepTheirFieldsThroughARebuild)
{
    const QString separator = SongRefKey::separator();
    // Joined into one text these two keys would be the same.
    const auto first = makeSong("A" + separator + "X", QStringLiteral("Y"), QStringLiteral("B"), 3);
    const auto second = makeSong("A", "X" + separator + "Y", QStringLiteral("B"), 3);
    library.setSongs({first, second});
    const auto refFirst = SongRef::make(library.refs.get(), first);
    const auto refSecond = SongRef::make(library.refs.get(), second);
    EXPECT_EQ(refFirst->key().text(), refSecond->key().text());
    EXPECT_NE(refFirst->key(), refSecond->key());

    rebuild();

    EXPECT_EQ(manager.song(refFirst), first);
    EXPECT_EQ(manager.song(refSecond), second);
    EXPECT_EQ(refFirst->trackNumber(), 3);
}

TEST_F(SongRefManagerTest, EntriesAddedDuringARebuildStayUnlessTheRebuildFoundTheKey)
{
    const auto song = makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 1);
    library.setSongs({song});
    SongRef::make(library.refs.get(), song);
    const auto rebuild = manager.beginRebuild();
    EXPECT_EQ(manager.mappedKeyCount(), 0u);

    const auto late = makeSong("L", QStringLiteral("X"), QStringLiteral("B"), 9);
    SongRef::make(library.refs.get(), late);
    manager.rebuildMapCache(rebuild);
    time.runPending();
    EXPECT_EQ(manager.mappedKeyCount(), 2u);
}

// The library renames a file while references resolve: the song object from before the change must
// not outlive the rebuild that follows it.
TEST_F(SongRefManagerTest, AnswersFromBeforeTheLatestRebuildBeganAreNotKept)
{
    const auto before = makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 1, "old-name");
    const auto after = makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 1, "new-name");
    library.setSongs({before});
    const auto ref = SongRef::make(library.refs.get(), QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("B"), 1);

    // A rebuild resolves the old library, and its result waits for the main queue...
    manager.rebuildMapCache(manager.beginRebuild());
    // ...while the library changes and a second rebuild runs and finishes first.
    library.setSongs({after});
    const auto newer = manager.beginRebuild();
    manager.finishRebuild({{ref->key(), after}}, newer.number);
    time.runPending();
    EXPECT_EQ(manager.song(ref), after);

    // A resolution whose lookup was under way when a rebuild began is answered but not remembered.
    manager.resetForTesting();
    library.setSongs({before});
    const int lookupsBefore = library.lookups.load();
    std::thread resolving;
    {
        std::unique_lock held(library.mutex); // the lookup waits here, having read nothing yet
        resolving = std::thread([&] { EXPECT_EQ(manager.song(ref), before); });
        while (library.lookups.load() == lookupsBefore)
            std::this_thread::yield();
        manager.beginRebuild();
    }
    resolving.join();
    EXPECT_EQ(manager.mappedKeyCount(), 0u);
    library.setSongs({after});
    EXPECT_EQ(manager.song(ref), after);
}

TEST_F(SongRefManagerTest, ChangesAreAnnouncedOnceTwoSecondsAfterTheLast)
{
    int notifications = 0;
    const auto observation = countUpdates(notifications);
    library.setSongs({makeSong("A"), makeSong("B")});

    manager.song(SongRef::make(library.refs.get(), QStringLiteral("A"), {}, {}, {}));
    time.runPending();
    time.advanceSeconds(1.5);
    manager.song(SongRef::make(library.refs.get(), QStringLiteral("B"), {}, {}, {}));
    time.runPending();
    time.advanceSeconds(1.9);
    EXPECT_EQ(notifications, 0);
    time.advanceSeconds(0.2);
    EXPECT_EQ(notifications, 1);
    time.advanceSeconds(5);
    EXPECT_EQ(notifications, 1);
}

// Queueing thousands of songs registers thousands of keys: the burst keeps one hop and one timer
// waiting, not one of each per key, and still announces once, two seconds after its last change.
TEST_F(SongRefManagerTest, ABurstOfChangesKeepsOneTimerWaiting)
{
    int notifications = 0;
    const auto observation = countUpdates(notifications);
    const std::size_t before = time.pendingCount();
    for (int i = 0; i < 500; ++i)
        SongRef::make(library.refs.get(), makeSong(QStringLiteral("Burst %1").arg(i)));
    EXPECT_LE(time.pendingCount(), before + 1);
    time.runPending();
    EXPECT_LE(time.pendingCount(), before + 1);
    time.advanceSeconds(1);
    SongRef::make(library.refs.get(), makeSong(QStringLiteral("Late")));
    time.runPending();
    EXPECT_LE(time.pendingCount(), before + 1);
    time.advanceSeconds(1.9);
    EXPECT_EQ(notifications, 0);
    time.advanceSeconds(0.2);
    EXPECT_EQ(notifications, 1);
    time.advanceSeconds(5);
    EXPECT_EQ(notifications, 1);
}

TEST_F(SongRefManagerTest, ChangesDuringARebuildAreNotAnnouncedUntilItEnds)
{
    int notifications = 0;
    const auto observation = countUpdates(notifications);
    library.setSongs({makeSong("A")});
    const auto rebuild = manager.beginRebuild();
    manager.song(SongRef::make(library.refs.get(), QStringLiteral("A"), {}, {}, {}));
    time.runPending();
    time.advanceSeconds(3);
    EXPECT_EQ(notifications, 0);

    manager.finishRebuild({}, rebuild.number);
    time.runPending();
    time.advanceSeconds(2);
    EXPECT_EQ(notifications, 1);
}

TEST_F(SongRefManagerTest, ALegacyManagerFileIsDeletedNotRead)
{
    const QString path = VeskKitCore::StorageManager::filePath(QStringLiteral("SongRefManager"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bplist00");
    file.close();

    manager.removeLegacyArchive();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(manager.mappedKeyCount(), 0u);
}

} // namespace
