// Files already in the library are known by their names and stamps; an unreadable library stops the lookup.
#include "ImportTestSupport.h"

#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/KnownFiles.h"

#include <QSet>
#include <QUrl>

#include <stdexcept>

#include <sys/stat.h>

using namespace Tolva;
using namespace ImportTesting;

namespace {

// A library of the names given; it answers only about the names it is asked, and notes them.
class NamedLibrary {
public:
    explicit NamedLibrary(QSet<QString> names) : names_(std::move(names)) {}

    KnownFiles::Lookup lookup()
    {
        return [this](const std::vector<QString>& asked) {
            if (failing)
                throw std::runtime_error("the library cannot be read");
            std::vector<QString> found;
            for (const QString& name : asked) {
                this->asked << name;
                if (names_.contains(name))
                    found.push_back(name);
            }
            return found;
        };
    }
    void add(const QString& name) { names_ << name; }

    QSet<QString> asked;
    bool failing = false;

private:
    QSet<QString> names_;
};

class KnownFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = home.path() + QStringLiteral("/Tolva");
        outside = home.path() + QStringLiteral("/Outside");
        QDir().mkpath(library);
        QDir().mkpath(outside);
    }

    TestSupport::TemporaryHome home;
    QString library;
    QString outside;
};

} // namespace

TEST_F(KnownFilesTest, AFileIsItsSongByEachNameTheLibraryKeepsSongsUnder)
{
    const QString inside = library + QStringLiteral("/Artists/A/01 Song.flac");
    const QString byPath = outside + QStringLiteral("/by path.flac");
    const QString byURL = outside + QStringLiteral("/by url ü.flac");
    const QString copied = outside + QStringLiteral("/copied.flac");
    const QString changed = outside + QStringLiteral("/changed.flac");
    const QString unknown = outside + QStringLiteral("/unknown.flac");
    for (const QString& file : {inside, byPath, byURL, copied, changed, unknown})
        writeBytes(file, "audio bytes");
    // Earlier copies at the flat names: one with its source's size and time, one edited since.
    for (const QString& source : {copied, changed}) {
        const QString copy = library + u'/' + QFileInfo(source).fileName();
        writeBytes(copy, "audio bytes");
        setFileTimes(source, {1'600'000'000, 5});
        setFileTimes(copy, {1'600'000'000, source == copied ? 5 : 6});
    }
    const QString urlName = QUrl::fromLocalFile(byURL).toString(QUrl::FullyEncoded);
    NamedLibrary songs({QStringLiteral("Artists/A/01 Song.flac"), byPath, urlName, QStringLiteral("copied.flac"),
                        QStringLiteral("changed.flac"), QStringLiteral("someone else.flac")});
    const FileStore store(library);
    const KnownFiles known(store, songs.lookup(), true);

    const std::vector<std::optional<QString>> found = known.songsFor({inside, byPath, byURL, copied, changed, unknown});

    const std::vector<std::optional<QString>> expected{QStringLiteral("Artists/A/01 Song.flac"), byPath, urlName,
                                                       QStringLiteral("copied.flac"), std::nullopt, std::nullopt};
    EXPECT_EQ(found, expected);
    // Only the files' own names were asked about, not every song of the library.
    EXPECT_FALSE(songs.asked.contains(QStringLiteral("someone else.flac")));
    EXPECT_TRUE(songs.asked.contains(unknown));

    // A library that keeps no song by a path or URL is not asked about those names.
    songs.asked.clear();
    const KnownFiles insideOnlyFiles(store, songs.lookup(), false);
    const std::vector<std::optional<QString>> insideOnly{QStringLiteral("Artists/A/01 Song.flac"), std::nullopt, std::nullopt,
                                                         QStringLiteral("copied.flac"), std::nullopt, std::nullopt};
    EXPECT_EQ(insideOnlyFiles.songsFor({inside, byPath, byURL, copied, changed, unknown}), insideOnly);
    EXPECT_FALSE(songs.asked.contains(byPath));
}

TEST_F(KnownFilesTest, ASongIsClaimedOnceAndNeverWhenTheLibraryHasItsName)
{
    NamedLibrary songs({QStringLiteral("in library.flac")});
    const FileStore store(library);
    KnownFiles known(store, songs.lookup(), false);

    struct Case {
        std::vector<QString> claimed;
        std::vector<bool> fresh;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("new.flac"), QStringLiteral("in library.flac"), QStringLiteral("new.flac")}, {true, false, false}},
        // Claimed before, and by then written: the library has it too.
        {{QStringLiteral("new.flac"), QStringLiteral("other.flac")}, {false, true}},
        {{}, {}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(known.claim(each.claimed), each.fresh);
        for (std::size_t at = 0; at < each.claimed.size(); ++at)
            if (each.fresh[at])
                songs.add(each.claimed[at]);
    }
}

TEST_F(KnownFilesTest, ALibraryThatCannotBeReadStopsTheLookupInsteadOfMakingEveryFileNew)
{
    NamedLibrary songs({});
    songs.failing = true;
    const FileStore store(library);
    KnownFiles known(store, songs.lookup(), false);
    writeBytes(outside + QStringLiteral("/a.flac"), "a");
    EXPECT_THROW(known.songsFor({outside + QStringLiteral("/a.flac")}), std::runtime_error);
    EXPECT_THROW(known.claim({QStringLiteral("a.flac")}), std::runtime_error);
}

// The stamp a folder's listing took of a file stands for the file: its earlier copy is known by it
// without the file being looked at again.
TEST_F(KnownFilesTest, AListedStampStandsForTheFile)
{
    const QString source = outside + QStringLiteral("/song.flac");
    const QString copy = library + QStringLiteral("/song.flac");
    writeBytes(source, "audio bytes");
    writeBytes(copy, "audio bytes");
    setFileTimes(source, {1'600'000'000, 1});
    setFileTimes(copy, {1'600'000'000, 2});
    const auto stampOf = [](const QString& path) {
        struct stat status {};
        ::stat(QFile::encodeName(path).constData(), &status);
        return SizeAndTime::of(status);
    };
    NamedLibrary songs({QStringLiteral("song.flac")});
    const FileStore store(library);
    const KnownFiles known(store, songs.lookup(), false);

    struct Case {
        const char* name;
        std::vector<std::optional<SizeAndTime>> listed;
        std::optional<QString> song;
    };
    const std::vector<Case> cases{
        {"none listed: the file is looked at", {}, std::nullopt},
        {"listed without a stamp", {std::nullopt}, std::nullopt},
        {"listed as its copy is", {stampOf(copy)}, QStringLiteral("song.flac")},
        {"listed as it is", {stampOf(source)}, std::nullopt},
    };
    for (const Case& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        EXPECT_EQ(known.songsFor({source}, scenario.listed), std::vector<std::optional<QString>>{scenario.song});
    }
}

// A file listed with the size and time of its row of an earlier copy is that copy's song while the
// copy's name stands, without a look at either file or a lookup by name; otherwise it is known the old
// way, and a file known by its copy's look is handed back to be noted.
TEST_F(KnownFilesTest, ARowOfAnEarlierCopyStandsForAFileListedAsItSays)
{
    const QString source = outside + QStringLiteral("/song.flac");
    writeBytes(source, "audio bytes");
    const SizeAndTime listed{11, 1'600'000'000, 5};
    const SizeAndTime other{11, 1'600'000'000, 6};
    struct Case {
        const char* name;
        std::optional<SizeAndTime> row;            // none: no row
        std::optional<SizeAndTime> copy;           // the copy at the flat name; none: no copy
        std::optional<QString> song;
        bool askedByName; // the song's name was looked up
        std::vector<CopiedFile> learned;
    };
    const QString songID = QStringLiteral("song.flac");
    const std::vector<Case> cases{
        {"row as listed, its copy changed since", listed, other, songID, false, {}},
        {"row as listed, its copy gone", listed, std::nullopt, std::nullopt, false, {}},
        {"row of another time, copy as listed", other, listed, songID, true, {{source, listed, songID}}},
        {"no row, copy as listed", std::nullopt, listed, songID, true, {{source, listed, songID}}},
        {"no row, copy changed", std::nullopt, other, std::nullopt, false, {}},
    };
    for (const Case& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        const QString copy = library + QStringLiteral("/song.flac");
        QFile::remove(copy);
        if (scenario.copy) {
            writeBytes(copy, QByteArray(static_cast<qsizetype>(scenario.copy->size), 'c'));
            setFileTimes(copy, {static_cast<time_t>(scenario.copy->seconds), static_cast<long>(scenario.copy->nanoseconds)});
        }
        NamedLibrary songs({songID});
        const auto rows = [&](const std::vector<QString>& sources) {
            std::vector<std::optional<CopiedFile>> found;
            for (const QString& asked : sources)
                found.push_back(asked == source && scenario.row ? std::optional(CopiedFile{source, *scenario.row, songID}) : std::nullopt);
            return found;
        };
        const FileStore store(library);
        const KnownFiles known(store, songs.lookup(), false, rows);
        std::vector<CopiedFile> learned;

        EXPECT_EQ(known.songsFor({source}, {listed}, &learned), std::vector<std::optional<QString>>{scenario.song});
        EXPECT_EQ(songs.asked.contains(songID), scenario.askedByName);
        EXPECT_EQ(learned, scenario.learned);
    }
}
