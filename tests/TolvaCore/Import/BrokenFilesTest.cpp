// Checked-in broken files: each is refused with a typed error or read within bounds, and importing them all loses nothing.
#include "ImportTestSupport.h"

#include "TagBridge/EmbeddedPicture.h"
#include "TolvaCore/Artwork/ArtworkImageDecoding.h"
#include "TolvaCore/Artwork/FlacPictureReader.h"
#include "TolvaCore/Metadata/SongDataReader.h"

#include <SQLiteCpp/Database.h>

#include <QCryptographicHash>
#include <QDirIterator>

#include <cmath>

using namespace Tolva;
using namespace ImportTesting;

namespace BrokenFilesTesting {

QString brokenFile(const char* name)
{
    return QStringLiteral(TOLVA_TEST_FIXTURES "/broken/") + QString::fromLatin1(name);
}

enum class Reading {
    refused,  // MetadataReadError notAudio
    readable, // a song of a short, finite length: the damage lies where the readers do not need to look
};

struct BrokenAudio {
    const char* name;
    Reading reading;
};

// Printed by name in a failure, not as bytes.
void PrintTo(const BrokenAudio& file, std::ostream* out)
{
    *out << file.name;
}

// Each file's name says what is broken in it; tests/fixtures/make-broken-files made them.
const std::vector<BrokenAudio>& brokenAudio()
{
    static const std::vector<BrokenAudio> files{
        {"empty.mp3", Reading::refused},
        {"text-named-as-audio.flac", Reading::refused},
        {"flac-streaminfo-cut-short.flac", Reading::refused},
        {"flac-block-length-past-end.flac", Reading::refused},
        {"flac-sample-rate-zero.flac", Reading::readable},
        {"flac-cover-not-an-image.flac", Reading::readable},
        {"mp3-id3-size-past-end.mp3", Reading::refused},
        {"mp3-tag-without-audio.mp3", Reading::refused},
        {"mp3-frames-cut-mid-header.mp3", Reading::refused},
        {"m4a-atom-of-size-zero.m4a", Reading::readable},
        {"m4a-atom-shorter-than-its-header.m4a", Reading::refused},
        {"m4a-moov-size-past-end.m4a", Reading::readable},
        {"ogg-page-crc-wrong.ogg", Reading::readable},
        {"wav-data-size-past-end.wav", Reading::readable},
        {"wav-zero-channels.wav", Reading::readable},
    };
    return files;
}

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class BrokenAudioReadingTest : public ::testing::TestWithParam<BrokenAudio> {};

class BrokenFilesImportTest : public ImportFixture {};

} // namespace BrokenFilesTesting

using namespace BrokenFilesTesting;

TEST_P(BrokenAudioReadingTest, IsRefusedWithATypedErrorOrReadWithinBounds)
{
    const QString path = brokenFile(GetParam().name);
    ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    ASSERT_LT(QFileInfo(path).size(), 4096);
    if (GetParam().reading == Reading::refused) {
        try {
            const SongDataContainer record = readSongData(path);
            ADD_FAILURE() << "read as a song of " << record.playbackDuration << " s";
        } catch (const MetadataReadError& error) {
            EXPECT_EQ(error.code(), MetadataReadErrorCode::notAudio) << error.message().toStdString();
        }
        return;
    }
    const SongDataContainer record = readSongData(path);
    EXPECT_TRUE(std::isfinite(record.playbackDuration));
    EXPECT_GE(record.playbackDuration, 0.0);
    EXPECT_LT(record.playbackDuration, 1.0); // a length field that lies does not stretch the song
}

INSTANTIATE_TEST_SUITE_P(BrokenFiles, BrokenAudioReadingTest, ::testing::ValuesIn(brokenAudio()),
                         [](const ::testing::TestParamInfo<BrokenAudio>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// Pictures that are not images, or announce more pixels than any cover has, give no image.
TEST(BrokenCoverTest, GivesNoImage)
{
    for (const char* name : {"cover-not-an-image.jpg", "cover-claims-ten-billion-pixels.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ArtworkImageDecoding::decodeFile(brokenFile(name)));
        QFile file(brokenFile(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(ArtworkImageDecoding::isDecodable(file.readAll()));
    }
    // A FLAC picture block whose bytes are no image is stored as it is but is never the song's artwork.
    const QString flac = brokenFile("flac-cover-not-an-image.flac");
    const std::optional<QByteArray> embedded = EmbeddedPicture::read(flac);
    ASSERT_TRUE(embedded);
    EXPECT_FALSE(ArtworkImageDecoding::isDecodable(*embedded));
    EXPECT_FALSE(FlacPictureReader::extractArtwork(flac));
}

// Opened together beside a song the library holds: the readable ones are added, the refused ones are
// skipped by name and left where they were, and the song, its file and the database stay whole.
TEST_F(BrokenFilesImportTest, ImportingEveryBrokenFileLosesNothing)
{
    copyFixture(home.path() + QStringLiteral("/Kept/kept.flac"));
    ASSERT_EQ(importer->importNow({home.path() + QStringLiteral("/Kept")}).added, 1);
    settle();
    const QString keptCopy = libraryFolder + QStringLiteral("/kept.flac");
    const QByteArray keptDigest = digestOf(keptCopy);
    ASSERT_FALSE(keptDigest.isEmpty());

    QStringList refused;
    int readable = 0;
    for (const BrokenAudio& file : brokenAudio()) {
        ASSERT_TRUE(QFile::copy(brokenFile(file.name), incoming + u'/' + QString::fromLatin1(file.name)));
        if (file.reading == Reading::refused)
            refused << QString::fromLatin1(file.name);
        else
            ++readable;
    }
    const LocalFileImporter::Summary summary = importer->importNow({incoming});
    settle();

    EXPECT_FALSE(summary.failure);
    EXPECT_EQ(summary.unreadable, refused.size());
    EXPECT_EQ(summary.added, readable);
    QStringList skipped;
    for (const QString& path : summary.skipped)
        skipped << QFileInfo(path).fileName();
    skipped.sort();
    refused.sort();
    EXPECT_EQ(skipped, refused);

    const std::vector<QString> ids = storedIDs();
    EXPECT_EQ(static_cast<int>(ids.size()), 1 + readable);
    EXPECT_NE(std::find(ids.begin(), ids.end(), QStringLiteral("kept.flac")), ids.end());
    EXPECT_EQ(digestOf(keptCopy), keptDigest);
    for (const QString& name : refused) {
        EXPECT_TRUE(QFileInfo::exists(incoming + u'/' + name)) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(libraryFolder + u'/' + name)) << name.toStdString();
    }
    const std::string integrity = library->database()->read(
        "integrity", [](SQLite::Database& db) { return db.execAndGet("PRAGMA integrity_check").getString(); });
    EXPECT_EQ(integrity, "ok");
}
