// The library's manifest lists hidden songs only when asked; an unreadable library is an error, not an empty list.
#include "PortableLibraryFixture.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Context/LibraryError.h"
#include "TolvaCore/Library/Export/LocalLibraryManifest.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QUuid>

#include <future>

using namespace Tolva;

namespace {

class LocalLibraryManifestTest : public LibraryTesting::VisibleAndHiddenSongFixture {
protected:
    // As its callers do: never on the main thread.
    LibraryManifest localManifest(bool includeHidden)
    {
        // The async policy forces another thread; the default policy could run the work inside
        // get() on the calling thread. Since get() waits, capturing by reference is sound, and it
        // rethrows what make() threw, which the unreadable library test relies on.
        return std::async(std::launch::async, [&] { return LocalLibraryManifest::make(*library, includeHidden); }).get();
    }
};

QStringList titlesOf(const LibraryManifest& manifest)
{
    QStringList titles;
    for (const SongManifestEntry& entry : manifest.songs)
        titles << entry.title;
    return titles;
}

TEST_F(LocalLibraryManifestTest, HiddenSongsOnlyWhenAskedAndTheHashAndCountsOfWhatIsListed)
{
    VeskKitCore::Defaults::setString(QStringLiteral("DEVICE-1"), SharedContainerDefaults::sharingIdentifier());
    // Both passes read the same library, so any difference comes from the flag alone.
    for (const bool includeHidden : {false, true}) {
        SCOPED_TRACE(includeHidden);
        const LibraryManifest manifest = localManifest(includeHidden);
        // Lists are compared in order, so Secret must also come before Visible.
        EXPECT_EQ(titlesOf(manifest), includeHidden ? (QStringList{"Secret", "Visible"}) : QStringList{"Visible"});
        EXPECT_EQ(manifest.songCount, manifest.songs.size());
        // Recomputing from the listed songs ties the hash to this manifest's own contents,
        // whichever songs the flag let in.
        EXPECT_EQ(manifest.libraryHash, LibraryManifest::computeLibraryHash(manifest.songs));
        // The count stays 1 in both passes: the hidden song adds no further album, nor artist.
        EXPECT_EQ(manifest.albumCount, 1);
        EXPECT_EQ(manifest.artistCount, 1);
        EXPECT_EQ(manifest.peerIdentifier, QStringLiteral("DEVICE-1"));
        EXPECT_EQ(manifest.version, LibraryManifest::currentVersion);
        EXPECT_TRUE(manifest.generatedAt.isValid());
    }
}

TEST_F(LocalLibraryManifestTest, WithoutAStoredIdentifierEachManifestNamesANewOneAndStoresNothing)
{
    // Storing no value clears the identifier, so each manifest has to make its own.
    VeskKitCore::Defaults::setString(std::nullopt, SharedContainerDefaults::sharingIdentifier());
    const QString first = localManifest(false).peerIdentifier;
    const QString second = localManifest(false).peerIdentifier;
    // fromString gives a null id for text that is no UUID, so this checks the form as well as the
    // presence.
    EXPECT_FALSE(QUuid::fromString(first).isNull()) << first.toStdString();
    EXPECT_NE(first, second);
    EXPECT_FALSE(VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier()).has_value());
}

TEST_F(LocalLibraryManifestTest, ALibraryThatCannotBeReadIsAnErrorNotAnEmptyManifest)
{
    library->closeDatabaseForRestore();
    // The error is thrown on the worker thread and reaches this check through the future.
    EXPECT_THROW(localManifest(true), LibraryError);
}

} // namespace
