// Drops on Up Next carry our songs or local files, go where dropped, and an oversized drop is refused whole.
#include "PlayerScreensFixture.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "Tolva/Player/UpNext/UpNextDrops.h"
#include "Tolva/Player/UpNext/UpNextList.h"
#include "Tolva/Player/UpNext/UpNextModel.h"

#include "TolvaModel/Entities/Song.h"

#include <QMimeData>

#include <functional>

using namespace Tolva;

namespace {

// Checks both halves of a drop on Up Next: reading mime data into song identifiers or local files,
// and placing the found songs in the queue. Both tests build their payloads with mime. The first
// only reads them and needs no player. The second plays a queue, drops through the list's model
// and holds the resolver's answers back, so that it sees the queue both before and after they
// arrive. Each batch of answers is followed by settle() before the resulting order is read.
class UpNextDropsTest : public PlayerScreensTesting::PlayerScreensFixture {};

// A null byte array leaves the identifiers format out altogether, while a non-null one without any
// identifier, such as "\n\n", still sets it. The two cases reach the reader differently.
std::unique_ptr<QMimeData> mime(const QByteArray& identifiers, const QList<QUrl>& urls = {})
{
    auto data = std::make_unique<QMimeData>();
    if (!identifiers.isNull())
        data->setData(SongIdentifiersDrag::mimeType, identifiers);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

} // namespace

TEST(UpNextDropsReadTest, ADropCarriesOurIdentifiersElseLocalFilesAndNothingUnbounded)
{
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/music/a.flac"));
    const QUrl remote(QStringLiteral("https://example.org/b.mp3"));
    struct Case {
        const char* what;
        QByteArray identifiers;
        QList<QUrl> urls;
        std::vector<QString> expectedIdentifiers;
        std::vector<QUrl> expectedFiles;
        // Whether read returns a value at all; when false, the expected lists are not compared.
        bool carries;
    };
    const std::vector<Case> cases{
        {"identifiers, one a line, blanks left out", "s1\n\ns2\r\n", {}, {QStringLiteral("s1"), QStringLiteral("s2")}, {}, true},
        {"identifiers win over the files beside them", "s1", {local}, {QStringLiteral("s1")}, {}, true},
        {"local files only, never remote ones", QByteArray(), {remote, local}, {}, {local}, true},
        {"nothing but remote files", QByteArray(), {remote}, {}, {}, false},
        {"an empty list of identifiers and no file", "\n\n", {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        const auto data = mime(c.identifiers, c.urls);
        const std::optional<UpNextDrops::Dropped> dropped = UpNextDrops::read(data.get());
        ASSERT_EQ(dropped.has_value(), c.carries) << c.what;
        // Goes on to the next case, since an empty optional must not be dereferenced below.
        if (!dropped)
            continue;
        EXPECT_EQ(dropped->identifiers, c.expectedIdentifiers) << c.what;
        EXPECT_EQ(dropped->files, c.expectedFiles) << c.what;
    }
    EXPECT_FALSE(UpNextDrops::read(nullptr));
    // More songs than a queue takes in one drop is refused whole, not cut.
    QByteArray many;
    // The <= makes maximumSongs + 1 lines, one more than a single drop may hold.
    for (std::size_t i = 0; i <= UpNextDrops::maximumSongs; ++i)
        many += "x\n";
    EXPECT_FALSE(UpNextDrops::read(mime(many).get()));
}

TEST_F(UpNextDropsTest, DroppedSongsGoWhereTheyAreDroppedAndPastTheLastSongAtTheEnd)
{
    const SongList list = songs(4);
    playQueue(list);
    UpNextList view(player);
    settle();
    UpNextModel& model = *view.model();
    // A resolver that finds made-up songs by title and answers later, as the library's does.
    std::vector<std::function<void()>> pending;
    model.setDropResolver([this, &pending](UpNextDrops::Dropped dropped, std::function<void(SongList)> done) {
        SongList found;
        // An identifier that finds no song is skipped without leaving a gap or holding up the
        // others.
        for (const QString& identifier : dropped.identifiers)
            if (identifier != QStringLiteral("unknown"))
                found.push_back(source->add(identifier));
        // done and found are copied into the closure, because it runs after the resolver has
        // returned and its locals are gone.
        pending.push_back([done, found] { done(found); });
    });
    // The exchange empties pending before anything runs, so an answer that caused a new request
    // would not grow the vector being walked, and no answer is given twice.
    const auto answer = [&pending] {
        for (auto& run : std::exchange(pending, {}))
            run();
    };
    // Rows: header, Song 1, Song 2, Song 3. Before Song 2 is queue position 2.
    const auto inserted = mime("New A\nunknown\nNew B");
    EXPECT_TRUE(model.canDropMimeData(inserted.get(), Qt::CopyAction, 2, 0, {}));
    model.dropMimeData(inserted.get(), Qt::CopyAction, 2, 0, {});
    EXPECT_EQ(queue->active().size(), 4u); // nothing until the songs are found
    answer();
    settle();
    EXPECT_EQ(PlaybackTesting::titles(queue->active()),
              (QStringList{QStringLiteral("Song 0"), QStringLiteral("Song 1"), QStringLiteral("New A"), QStringLiteral("New B"),
                           QStringLiteral("Song 2"), QStringLiteral("Song 3")}));
    // The row count and -1, which Qt passes for a drop that falls on no particular row, both mean
    // the end. Both drops are made before either is answered, and they keep their order. Each mime
    // object dies with its statement, so the later answer cannot depend on it.
    model.dropMimeData(mime("Last").get(), Qt::CopyAction, model.rowCount(), 0, {});
    model.dropMimeData(mime("Also last").get(), Qt::CopyAction, -1, 0, {});
    answer();
    settle();
    // Skips the four original songs and the two inserted ones.
    EXPECT_EQ(PlaybackTesting::titles(queue->active()).mid(6), (QStringList{QStringLiteral("Last"), QStringLiteral("Also last")}));
    EXPECT_EQ(queue->currentSong()->title(), QStringLiteral("Song 0"));
    // Mime data with neither identifiers nor files is turned down before any drop.
    EXPECT_FALSE(model.canDropMimeData(std::make_unique<QMimeData>().get(), Qt::CopyAction, 1, 0, {}));
}
