// Song records read back whole, name files relative to the music folder and carry their fields and lyrics.
#include "TolvaCore/Metadata/SongDataContainer.h"
#include "TolvaCore/Metadata/SongDataSong.h"

#include "Support/TemporaryHome.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaModel/Entities/Song.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

TEST(SongDataContainer, ANewRecordHasNoNumbersAndNothingElse)
{
    const SongDataContainer record(QUrl::fromLocalFile("/music/a.flac"));
    // The marker for a missing number is the largest 64-bit integer. It is written out here so
    // that a change to the constant would be noticed.
    EXPECT_EQ(record.albumTrackNumber, 9223372036854775807LL);
    EXPECT_EQ(record.discCount, 9223372036854775807LL);
    EXPECT_FALSE(record.partOfCompilation);
    // The duration is a plain number, so unknown is 0 and not an empty optional.
    EXPECT_EQ(record.playbackDuration, 0);
    // Each optional is tested for being set, so even a stored 0 would fail here.
    EXPECT_FALSE(record.title || record.bitrate || record.sampleRate || record.dateAdded);
}

TEST(SongDataContainer, KeyedFormRoundTripsAndWritesNullRates)
{
    // The umlaut and the space check that the address survives being written as text and read
    // back.
    SongDataContainer record(QUrl::fromLocalFile("/music/Ä b.flac"));
    const QJsonObject bare = record.encoded();
    // For an absent key, value() gives an undefined value whose isNull() is false, so this proves
    // that the key is there and holds null. A missing title or gain is left out altogether.
    EXPECT_TRUE(bare.value("bitrate").isNull());
    EXPECT_TRUE(bare.value("sampleRate").isNull());
    EXPECT_FALSE(bare.contains("title"));
    EXPECT_FALSE(bare.contains("normalizationGainDb"));
    EXPECT_EQ(SongDataContainer::decoded(bare), record);

    record.title = QStringLiteral("T");
    record.yearReleased = 1999;
    record.sampleRate = 44100.0f;
    record.normalizationGainDb = -6.37f;
    // The 123 milliseconds would be lost by a form that keeps whole seconds.
    record.dateAdded = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    record.timedLyrics = TimedLyrics{{TimedLyric{1.0, "x"}}};
    // Goes through JSON text and not just the object, so the writing of numbers is tested too. The
    // marker for a missing number, 2^63 − 1, has to come through exactly.
    const QJsonObject full = QJsonDocument::fromJson(QJsonDocument(record.encoded()).toJson()).object();
    SongDataContainer expected = record;
    // Timed lyrics are the one set field that the keyed form does not carry. The date added is
    // kept here, although the cache file drops it.
    expected.timedLyrics.reset();
    EXPECT_EQ(SongDataContainer::decoded(full), expected);

    QJsonObject missing = full;
    // The number was never set, yet its key is required: an unknown number is written as the
    // marker, so a missing key means a damaged record.
    missing.remove("discCount");
    EXPECT_THROW(SongDataContainer::decoded(missing), SongDataDecodingError);
    QJsonObject wrong = full;
    // A value of the wrong type is an error and is not read as a missing title.
    wrong.insert("title", 5);
    EXPECT_THROW(SongDataContainer::decoded(wrong), SongDataDecodingError);
}

TEST(SongDataContainer, FilenamesAreRelativeToTheMusicFolderThroughLinks)
{
    TestSupport::TemporaryHome home;
    const QString real = home.path() + "/real";
    QDir().mkpath(real + "/Artist");
    QFile::link(real, home.path() + "/linked");
    // The music folder is given through the link while the song below is named by its real path,
    // so comparing the two texts would find no common start.
    KernelStorage::setMusicFolderProvider([&] { return QUrl::fromLocalFile(home.path() + "/linked"); });
    // The file has to exist for links in its path to be resolved; the temporary closes it at once.
    QFile(real + "/Artist/song.flac").open(QIODevice::WriteOnly);
    EXPECT_EQ(songFilename(QUrl::fromLocalFile(real + "/Artist/song.flac")), "Artist/song.flac");
    // Outside the folder the whole path stays; a folder path repeated inside is not cut out.
    EXPECT_EQ(songFilename(QUrl::fromLocalFile("/elsewhere" + real + "/x.flac")), "/elsewhere" + real + "/x.flac");
    // The provider refers to the local home folder, so it must be taken out before that object is
    // destroyed.
    KernelStorage::setMusicFolderProvider({});
}

TEST(SongDataContainer, MakeSongCarriesTheFields)
{
    TestSupport::TemporaryHome home;
    SongDataContainer record(QUrl::fromLocalFile(home.musicFolder() + "/A/b.flac"));
    record.title = QStringLiteral("B");
    record.albumTrackNumber = 3;
    record.dateAdded = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    const ArchivableSongPtr song = makeSong(record);
    EXPECT_EQ(song->title(), "B");
    EXPECT_EQ(song->albumTrackNumber(), 3);
    // The record's marker for a missing number becomes 0 in the song; the next test checks the way
    // back.
    EXPECT_EQ(song->discNumber(), 0);
    EXPECT_EQ(song->dateAdded(), *record.dateAdded);
}

TEST(SongDataContainer, ARecordOfALibrarySongCarriesItsFieldsAndItsLyricsAsLRC)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile("/music/A/b.flac");
    parameters.title = QStringLiteral("B");
    parameters.albumArtistName = QStringLiteral("A");
    parameters.albumTrackNumber = 4;
    parameters.partOfCompilation = true;
    // Plain and timed lyrics are both set, so that the checks below can tell which of them the
    // record takes.
    parameters.lyrics = QStringLiteral("plain words");
    parameters.timedLyrics = TimedLyrics{{TimedLyric{1.5, QStringLiteral("timed words")}}};
    parameters.playbackDuration = 181.5;
    parameters.sampleRate = 48000.0f;
    const Song song(parameters);

    const SongDataContainer record(song);
    EXPECT_EQ(record.assetURL, parameters.assetUrl);
    EXPECT_EQ(record.title, "B");
    EXPECT_EQ(record.albumArtistName, "A");
    EXPECT_EQ(record.albumTrackNumber, 4);
    // The song's unknown numbers are the record's marker, not 0.
    EXPECT_EQ(record.discNumber, TagValues::noNumber);
    EXPECT_EQ(record.albumTrackCount, TagValues::noNumber);
    EXPECT_TRUE(record.partOfCompilation);
    EXPECT_EQ(record.timedLyrics, parameters.timedLyrics);
    // Stops the test if the text is missing, since the next lines dereference it.
    ASSERT_TRUE(record.plainLyrics);
    EXPECT_TRUE(record.plainLyrics->contains("timed words"));
    // The text made from the timed lyrics replaces the plain one and is not joined to it.
    EXPECT_FALSE(record.plainLyrics->contains("plain words"));
    // 181.5 and 48000 have exact binary forms, so plain equality is enough.
    EXPECT_EQ(record.playbackDuration, 181.5);
    EXPECT_EQ(record.sampleRate, 48000.0f);
    // No date was given, so the record is compared with whatever the song itself reports.
    EXPECT_EQ(record.dateAdded, song.dateAdded());

    // Without timed lyrics the plain text is taken.
    Song plain(Song::Parameters{.assetUrl = parameters.assetUrl, .lyrics = QStringLiteral("plain words")});
    EXPECT_EQ(SongDataContainer(plain).plainLyrics, "plain words");
}

} // namespace
