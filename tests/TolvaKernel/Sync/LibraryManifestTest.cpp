// Library manifests hash as other machines do, survive one song's broken values and read back whole.
#include "TolvaKernel/Sync/LibraryManifest.h"
#include "TolvaKernel/Sync/StableHash.h"
#include "TolvaModel/Entities/Song.h"

#include <QJsonArray>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tolva;

namespace {

// A song with every field used here filled in. Track artist and album artist differ, so a test can
// tell which of them was taken.
Song::Parameters ravensSong()
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/Go On.flac"));
    parameters.title = QStringLiteral("Go On!");
    parameters.artistName = QStringLiteral("Ada Lane");
    parameters.albumArtistName = QStringLiteral("The Ravens");
    parameters.albumTitle = QStringLiteral("North Road");
    parameters.albumTrackNumber = 7;
    parameters.genre = QStringLiteral("Folk");
    parameters.composer = QStringLiteral("Ada Lane");
    parameters.yearReleased = 2001;
    parameters.playbackDuration = 200.0;
    parameters.format = QStringLiteral("flac");
    parameters.fileSize = 30'000'000;
    parameters.bitrate = 1000;
    parameters.sampleRate = 44100.0f;
    return parameters;
}

SongManifestEntry entryOf(const Song::Parameters& parameters)
{
    return SongManifestEntry::fromSong(Song(parameters));
}

// The expected hashes are built from literal values, which pins down which fields go in, their
// order and their text form. Changing any of these would make equal songs look different between
// machines.
TEST(SongManifestEntryTest, HashesTheFieldsAsOtherMachinesDo)
{
    const auto entry = entryOf(ravensSong());
    // The path has a space, so the identifier must be the percent-encoded form, with Go%20On.flac
    // at its end.
    EXPECT_EQ(entry.identifier, QUrl::fromLocalFile(QStringLiteral("/music/Go On.flac")).toString(QUrl::FullyEncoded));
    EXPECT_EQ(entry.artistName, QStringLiteral("The Ravens"));
    EXPECT_EQ(entry.equivalenceHash, EquivalenceHashComputation::hash(QStringLiteral("Go On!"), QStringLiteral("North Road"),
                                                                      QStringLiteral("The Ravens"), 200.0, 7));
    // Nine fields in a fixed order: title, album, album artist, track artist, track number, genre,
    // composer, duration and year. The duration goes in as whole milliseconds, so 200.0 seconds
    // become "200000".
    EXPECT_EQ(entry.contentHash,
              StableHash::hash({QStringLiteral("Go On!"), QStringLiteral("North Road"), QStringLiteral("The Ravens"),
                                QStringLiteral("Ada Lane"), QStringLiteral("7"), QStringLiteral("Folk"),
                                QStringLiteral("Ada Lane"), QStringLiteral("200000"), QStringLiteral("2001")}));

    // No album artist: the track artist stands in for the entry and the equivalence, not for the content.
    auto bare = ravensSong();
    bare.albumArtistName.reset();
    bare.title.reset();
    bare.albumTrackNumber = 0;
    bare.yearReleased.reset();
    const auto bareEntry = entryOf(bare);
    // The entry shows a missing title as an empty string, but both hashes below receive it as an
    // absent value.
    EXPECT_EQ(bareEntry.title, QString());
    EXPECT_EQ(bareEntry.artistName, QStringLiteral("Ada Lane"));
    EXPECT_EQ(bareEntry.equivalenceHash,
              EquivalenceHashComputation::hash(std::nullopt, QStringLiteral("North Road"), QStringLiteral("Ada Lane"), 200.0, 0));
    // Absent fields keep their place in the list as nullopt. Track number 0 is a value and is
    // hashed as "0".
    EXPECT_EQ(bareEntry.contentHash,
              StableHash::hash({std::nullopt, QStringLiteral("North Road"), std::nullopt, QStringLiteral("Ada Lane"),
                                QStringLiteral("0"), QStringLiteral("Folk"), QStringLiteral("Ada Lane"),
                                QStringLiteral("200000"), std::nullopt}));
}

TEST(SongManifestEntryTest, ContentHashFollowsTagsAndWholeMilliseconds)
{
    const auto base = entryOf(ravensSong());
    // Applies one change to a fresh copy of the song and returns only the content hash, so the
    // cases do not affect each other.
    const auto with = [](auto change) {
        auto parameters = ravensSong();
        change(parameters);
        return entryOf(parameters).contentHash;
    };
    // 200.0004 seconds are 200,000.4 milliseconds, which count as 200,000 like the base song;
    // 200.001 seconds are a full millisecond more.
    EXPECT_EQ(with([](auto& p) { p.playbackDuration = 200.0004; }), base.contentHash);
    EXPECT_NE(with([](auto& p) { p.playbackDuration = 200.001; }), base.contentHash);
    EXPECT_NE(with([](auto& p) { p.genre = QStringLiteral("Rock"); }), base.contentHash);
    // Bit rate, file size and format describe the file and not the tags, so a re-encoded copy
    // keeps its content hash.
    EXPECT_EQ(with([](auto& p) { p.bitrate = 320; p.fileSize = 1; p.format = QStringLiteral("mp3"); }), base.contentHash);
}

// One song with a broken duration or sample rate must not make the whole manifest unwritable.
TEST(SongManifestEntryTest, NonFiniteValuesAreWrittenAsNothingOrZero)
{
    // 1e300 is finite, but its milliseconds fit no integer type, so it has to be treated like NaN
    // and infinity.
    for (const double duration : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(duration);
        auto parameters = ravensSong();
        parameters.playbackDuration = duration;
        parameters.sampleRate = std::numeric_limits<float>::quiet_NaN();
        const auto entry = entryOf(parameters);
        // The same song with a duration of zero is the yardstick: a broken duration must give the
        // very same hashes.
        auto zero = ravensSong();
        zero.playbackDuration = 0;
        EXPECT_EQ(entry.duration, 0.0);
        EXPECT_EQ(entry.contentHash, entryOf(zero).contentHash);
        EXPECT_EQ(entry.equivalenceHash, entryOf(zero).equivalenceHash);
        // A broken sample rate becomes absent and not zero, since the field is optional.
        EXPECT_FALSE(entry.sampleRate);
        // JSON has no NaN, and NaN is not equal to itself, so a value that slipped through would
        // break this comparison.
        EXPECT_EQ(SongManifestEntry::fromJson(entry.toJson()), entry);
    }
    // Another machine's rate that no float holds is read as none, and so writes and reads back alike.
    QJsonObject sent = entryOf(ravensSong()).toJson();
    // 1e300 is a valid JSON number and fits a double, but the largest float is about 3.4e38.
    sent.insert(QStringLiteral("sampleRate"), 1e300);
    const auto read = SongManifestEntry::fromJson(sent);
    EXPECT_FALSE(read.sampleRate);
    EXPECT_EQ(SongManifestEntry::fromJson(read.toJson()), read);
}

TEST(SongManifestEntryTest, OptionalFieldsAreLeftOutAndReadBackEqual)
{
    auto parameters = ravensSong();
    parameters.format.reset();
    parameters.fileSize.reset();
    parameters.bitrate.reset();
    parameters.sampleRate.reset();
    parameters.albumTitle.reset();
    // Both artist names have to go: with only this one missing, the track artist would fill the
    // entry's artistName.
    parameters.albumArtistName.reset();
    parameters.artistName.reset();
    const auto entry = entryOf(parameters);
    const QJsonObject json = entry.toJson();
    // An absent value leaves out its key altogether; it is not written as null.
    for (const char* key : {"format", "fileSize", "bitrate", "sampleRate", "albumTitle", "artistName"})
        EXPECT_FALSE(json.contains(QLatin1String(key))) << key;
    EXPECT_EQ(SongManifestEntry::fromJson(json), entry);
    const auto full = entryOf(ravensSong());
    QJsonObject extra = full.toJson();
    // Unknown keys are ignored, so an entry that carries additional fields can still be read.
    extra.insert(QStringLiteral("somethingNew"), 5);
    EXPECT_EQ(SongManifestEntry::fromJson(extra), full);
}

LibraryManifest manifestOf(QList<SongManifestEntry> songs)
{
    // The hash is taken first, because the list is handed over to the manifest in the next
    // statement.
    const QString hash = LibraryManifest::computeLibraryHash(songs);
    return LibraryManifest(QStringLiteral("peer"), songs.size(), 1, 1, hash, std::move(songs));
}

// A minimal entry for the hash tests: the given text serves as both content and equivalence hash,
// and the other fields keep their defaults.
SongManifestEntry hashedEntry(const char* identifier, const char* contentHash)
{
    SongManifestEntry made;
    made.identifier = QString::fromUtf8(identifier);
    made.contentHash = QString::fromLatin1(contentHash);
    made.equivalenceHash = QString::fromLatin1(contentHash);
    return made;
}

TEST(LibraryManifestTest, LibraryHashDependsOnlyOnIdentifiersAndContent)
{
    // An empty library has a fixed hash of its own, not an empty string.
    EXPECT_EQ(LibraryManifest::computeLibraryHash({}), QStringLiteral("e3b0c44298fc1c14"));
    // Identifier and content hash go in as two separate items for each song, one song after the
    // other.
    EXPECT_EQ(LibraryManifest::computeLibraryHash({hashedEntry("a", "1")}), StableHash::hash({QStringLiteral("a"), QStringLiteral("1")}));
    // The list is already in the order the hash uses. In UTF-16 the last identifier starts with
    // the unit D83C, which is lower than FF41, so a plain QString comparison would swap the last
    // two.
    const QList<SongManifestEntry> ordered = {hashedEntry("a", "1"), hashedEntry("b", "2"), hashedEntry("\xef\xbd\x81", "3"),
                                              hashedEntry("\xf0\x9f\x8e\xb5", "4")};
    QList<SongManifestEntry> shuffled = {ordered[3], ordered[1], ordered[0], ordered[2]};
    // Songs may be listed in any order on each machine, so computeLibraryHash has to sort them
    // itself.
    EXPECT_EQ(LibraryManifest::computeLibraryHash(shuffled), LibraryManifest::computeLibraryHash(ordered));
    // Sorted by code point: U+FF41 before U+1F3B5, though UTF-16 would put the surrogate pair first.
    EXPECT_EQ(LibraryManifest::computeLibraryHash(ordered),
              StableHash::hash({QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("2"),
                                QString::fromUtf8("\xef\xbd\x81"), QStringLiteral("3"),
                                QString::fromUtf8("\xf0\x9f\x8e\xb5"), QStringLiteral("4")}));
    // The equivalence hash plays no part in the library hash, whereas the changed content hash
    // further down must alter it.
    shuffled[0].equivalenceHash = QStringLiteral("other");
    EXPECT_EQ(LibraryManifest::computeLibraryHash(shuffled), LibraryManifest::computeLibraryHash(ordered));
    shuffled[0].contentHash = QStringLiteral("5");
    EXPECT_NE(LibraryManifest::computeLibraryHash(shuffled), LibraryManifest::computeLibraryHash(ordered));
}

TEST(LibraryManifestTest, JsonRoundTripsAndEveryKeyIsRequired)
{
    // One full entry and one sparse one, so the round trip covers present and absent optional
    // fields.
    const auto manifest = manifestOf({entryOf(ravensSong()), hashedEntry("b", "2")});
    const auto read = LibraryManifest::fromJson(manifest.toJson());
    // manifestOf passes no version, so the 2 is what the manifest sets by itself.
    EXPECT_EQ(read.version, 2);
    EXPECT_EQ(read.songs, manifest.songs);
    EXPECT_EQ(read.libraryHash, manifest.libraryHash);
    // The time must come back exactly equal, so its JSON form may not lose precision.
    EXPECT_EQ(read.generatedAt, manifest.generatedAt);
    for (const char* key : {"version", "generatedAt", "peerIdentifier", "songCount", "albumCount", "artistCount",
                            "libraryHash", "songs"}) {
        SCOPED_TRACE(key);
        // A fresh copy for each key, so that exactly one is missing at a time. Unlike an entry's
        // optional fields, none of these may be left out.
        QJsonObject lacking = manifest.toJson();
        lacking.remove(QLatin1String(key));
        EXPECT_THROW(LibraryManifest::fromJson(lacking), SyncDecodingError);
    }
    QJsonObject wrong = manifest.toJson();
    // One element that is not an entry makes the whole manifest unreadable; it is not skipped.
    wrong.insert(QStringLiteral("songs"), QJsonArray{QStringLiteral("not an entry")});
    EXPECT_THROW(LibraryManifest::fromJson(wrong), SyncDecodingError);
    wrong = manifest.toJson();
    // A count has to be a whole number, and 1.5 is refused instead of being rounded.
    wrong.insert(QStringLiteral("songCount"), 1.5);
    EXPECT_THROW(LibraryManifest::fromJson(wrong), SyncDecodingError);
}

} // namespace
