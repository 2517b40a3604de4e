// The watch's wire format: names by hash, canonical compact JSON, and whole messages only.
#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Watch/WatchSyncWire.h"
#include "TolvaKernel/Watch/WatchWireNames.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Tolva;

namespace {

// Whole seconds in UTC, so a round trip does not hang on the machine's time zone or on fractions
// of a second.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

// Fills a record whose values all follow from the ID. The fractions 201.5 and -6.25 are exact in
// binary, so they can be compared for equality after a trip through text.
SongRecord song(const QString& id)
{
    SongRecord record;
    record.id = id;
    record.assetURL = QStringLiteral("file:///music/") + id;
    record.filename = WatchWireNames::wireFilename(id);
    record.title = QStringLiteral("Title ") + id;
    record.playbackDuration = 201.5;
    // On the wire this becomes 721692800: 978307200 seconds lie between the start of 1970 and that
    // of 2001, and 1700000000 - 978307200 = 721692800.
    record.dateAdded = at(1'700'000'000);
    record.dateImported = at(1'700'000'100);
    record.fileSize = 4'000'000;
    record.normalizationGainDb = -6.25;
    return record;
}

// Holds something in each list of a delta. The songs are out of order on purpose, b before a, and
// the playlist names a song the delta does not carry; both must come back as they were.
WatchSyncDelta sampleDelta()
{
    WatchSyncDelta delta;
    delta.revision = QStringLiteral("0123456789abcdef");
    delta.upsertSongs = {song(QStringLiteral("b.flac")), song(QStringLiteral("a.mp3"))};
    delta.removeSongIDs = {QStringLiteral("gone")};
    PlaylistRecord playlist;
    playlist.id = QStringLiteral("p1");
    playlist.name = QStringLiteral("Runs");
    playlist.type = QStringLiteral("user");
    playlist.lastModified = at(1'690'000'000);
    delta.playlists = {{playlist, {QStringLiteral("a.mp3"), QStringLiteral("elsewhere")}}};
    UserMetadataRecord liked;
    liked.songID = QStringLiteral("a.mp3");
    liked.isFavorite = true;
    liked.playCount = 3;
    liked.dateLastPlayed = at(1'710'000'000);
    liked.lastModified = at(1'710'000'000);
    delta.userMetadata = {liked};
    return delta;
}

// Gives an empty string when the message does not inflate, so the comparison in the test fails
// instead of the test program.
QString inflatedText(const QByteArray& message)
{
    const auto json = CompressedData::zlibDecompress(message);
    return json ? QString::fromUtf8(*json) : QString();
}

// Returns the code of the refusal. If the bytes decode after all, the failure is recorded and the
// code returned is one that no case expects.
WatchSyncWire::WireErrorCode statusFailure(QByteArrayView bytes)
{
    try {
        WatchSyncWire::decodeStatus(bytes);
    } catch (const WatchSyncWire::WireError& error) {
        return error.code();
    }
    ADD_FAILURE() << "decoded";
    return WatchSyncWire::WireErrorCode::compressionFailed;
}

// Lets a test send JSON the encoder would not write. The result is dereferenced unchecked, so the
// text must be one that compresses.
QByteArray deflated(const char* json)
{
    return *CompressedData::zlibCompress(QByteArray(json));
}

} // namespace

TEST(WatchWireNames, NamesAudioByHashAndConvertedExtension)
{
    // The extension is part of what is hashed, as "abc" and "abc.flac" have different stems.
    // Without an extension the name ends in .dat, flac becomes m4a, and others stay as written,
    // capitals included.
    const struct {
        const char* id;
        const char* wire;
    } cases[] = {
        {"abc", "dc1114cd074914bd.dat"},
        {"abc.flac", "ca83ad8c0cf65ddc.m4a"},
        {"abc.MP3", "2fb49009651aba3f.MP3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WatchWireNames::wireFilename(QString::fromUtf8(c.id)), QString::fromUtf8(c.wire)) << c.id;

    for (const char* id : {"x.FLAC", "x.Wav", "x.wave", "x.aif", "x.AIFF", "x.alac"})
        EXPECT_TRUE(WatchWireNames::wireFilename(QString::fromUtf8(id)).endsWith(QLatin1String(".m4a"))) << id;
    // The extension is the last component's: a dot in a folder name does not count.
    EXPECT_TRUE(WatchWireNames::wireFilename(QStringLiteral("album.flac/track")).endsWith(QLatin1String(".dat")));
    EXPECT_TRUE(WatchWireNames::wireFilename(QStringLiteral("x.opus")).endsWith(QLatin1String(".opus")));
}

TEST(WatchWireNames, RecognisesOnlyTheWirePattern)
{
    // A wire name is exactly 16 lower-case hex digits, one dot and an extension of letters and
    // digits. The refused names each break one part: capitals, 15 or 17 digits, a second or
    // leading dot, no extension, a hyphen.
    const struct {
        const char* name;
        bool wire;
    } cases[] = {
        {"dc1114cd074914bd.dat", true},   {"2fb49009651aba3f.MP3", true},  {"DC1114CD074914BD.dat", false},
        {"dc1114cd074914b.dat", false},   {"dc1114cd074914bd0.dat", false}, {"dc1114cd074914bd.m4a.tmp", false},
        {".dc1114cd074914bd.dat", false}, {"dc1114cd074914bd.", false},     {"Tolva Library.sqlite", false},
        {"dc1114cd074914bd.m-a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WatchWireNames::isWireAudioName(QString::fromUtf8(c.name)), c.wire) << c.name;
}

TEST(WatchWireNames, RevisionsAndPlainOrder)
{
    // An empty list has a revision of its own, the one the empty status below carries. The
    // revision of a single ID equals the stem of its wire name above.
    EXPECT_EQ(WatchWireNames::revision({}), QStringLiteral("e3b0c44298fc1c14"));
    EXPECT_EQ(WatchWireNames::revision({QStringLiteral("abc")}), QStringLiteral("dc1114cd074914bd"));
    // Code point order: a character past the basic plane sorts after U+FFFD, unlike UTF-16 unit order.
    std::vector<QString> ids = {QString::fromUtf8("\xF0\x9F\x8E\xB5"), QString::fromUtf8("\xEF\xBF\xBD"),
                                QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a10"), QStringLiteral("a2")};
    // Plain order also puts capitals before small letters and a10 before a2, since digits are
    // compared one by one. The last character is U+1F3B5, whose first UTF-16 unit is D83C, below
    // FFFD; sorting by units would swap the last two.
    WatchWireNames::sortPlain(ids);
    const std::vector<QString> expected = {QStringLiteral("B"), QStringLiteral("a10"), QStringLiteral("a2"),
                                           QStringLiteral("b"), QString::fromUtf8("\xEF\xBF\xBD"),
                                           QString::fromUtf8("\xF0\x9F\x8E\xB5")};
    EXPECT_EQ(ids, expected);
}

TEST(WatchSyncWire, EmptyStatusIsSortedCompactJsonInRawDeflate)
{
    WatchSyncStatus status;
    status.revision = WatchWireNames::revision({});
    const QByteArray message = WatchSyncWire::encode(status);
    // Spells out the whole text: keys in order, no spaces, and an empty list written as [] rather
    // than left out.
    EXPECT_EQ(inflatedText(message), QStringLiteral(R"({"revision":"e3b0c44298fc1c14","songIDs":[],"version":1})"));
    EXPECT_EQ(WatchSyncWire::decodeStatus(message), status);
}

TEST(WatchSyncWire, DeltaRoundTripsWithStableBytesAndSortedKeys)
{
    const WatchSyncDelta delta = sampleDelta();
    const QByteArray first = WatchSyncWire::encode(delta);
    // Encodes a delta built separately, so equal content must give equal bytes, whichever object
    // it comes from.
    EXPECT_EQ(first, WatchSyncWire::encode(sampleDelta()));
    EXPECT_EQ(WatchSyncWire::decodeDelta(first), delta);

    const QString text = inflatedText(first);
    EXPECT_TRUE(text.startsWith(QLatin1String(R"({"playlists":[{"playlist":{"id":"p1",)"))) << qPrintable(text);
    const qsizetype upsert = text.indexOf(QLatin1String("\"upsertSongs\""));
    EXPECT_LT(text.indexOf(QLatin1String("\"removeSongIDs\"")), text.indexOf(QLatin1String("\"revision\"")));
    EXPECT_LT(text.indexOf(QLatin1String("\"revision\"")), upsert);
    EXPECT_LT(upsert, text.indexOf(QLatin1String("\"userMetadata\"")));
    // Dates are seconds since 2001-01-01 UTC.
    EXPECT_TRUE(text.contains(QLatin1String("\"date_added\":721692800"))) << qPrintable(text);
}

// The message is written directly, not through a document: it must still be the canonical compact form
// with sorted keys that a standard JSON reader gives back, for any text and number.
TEST(WatchSyncWire, DeltaTextIsCanonicalJson)
{
    WatchSyncDelta delta = sampleDelta();
    // Mixes what must be escaped (quote, backslash, line break, tab, a control character) with a
    // slash, a Greek letter and a character beyond the basic plane.
    delta.upsertSongs[0].title = QString::fromUtf8("quote \" back \\ line\n tab\t \x01 slash / \xCE\xB1\xF0\x9F\x8E\xB5");
    // These numbers try a fraction, a tiny negative, a negative integer and a very large value,
    // where number formats are likeliest to differ.
    delta.upsertSongs[0].sampleRate = 44100.5;
    delta.upsertSongs[1].normalizationGainDb = -1e-7;
    delta.upsertSongs[1].yearReleased = -3;
    delta.upsertSongs[1].playbackDuration = 1e300;
    const QString text = inflatedText(WatchSyncWire::encode(delta));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(text);
    // Qt writes objects with sorted keys, so equality here checks key order, escapes and number
    // format all at once, byte for byte.
    EXPECT_EQ(QString::fromUtf8(document.toJson(QJsonDocument::Compact)), text);
    EXPECT_EQ(WatchSyncWire::decodeDelta(WatchSyncWire::encode(delta)), delta);
}

TEST(WatchSyncWire, NumbersThatAreNotFiniteNeverStopADelta)
{
    WatchSyncDelta delta = sampleDelta();
    // JSON has no form for NaN or infinity. The optional fields come back empty and the duration,
    // which cannot be empty, comes back as 0, while the rest of the song is kept.
    delta.upsertSongs[0].normalizationGainDb = std::numeric_limits<double>::quiet_NaN();
    delta.upsertSongs[0].sampleRate = std::numeric_limits<double>::infinity();
    delta.upsertSongs[1].playbackDuration = -std::numeric_limits<double>::infinity();

    const WatchSyncDelta decoded = WatchSyncWire::decodeDelta(WatchSyncWire::encode(delta));
    EXPECT_FALSE(decoded.upsertSongs[0].normalizationGainDb.has_value());
    EXPECT_FALSE(decoded.upsertSongs[0].sampleRate.has_value());
    EXPECT_EQ(decoded.upsertSongs[1].playbackDuration, 0.0);
    EXPECT_EQ(decoded.upsertSongs[0].title, delta.upsertSongs[0].title);
}

TEST(WatchSyncWire, RefusesWhatIsNotAWholeMessage)
{
    using Code = WatchSyncWire::WireErrorCode;
    const QByteArray valid = WatchSyncWire::encode(WatchSyncStatus{1, QStringLiteral("r"), {QStringLiteral("a")}});
    // Separates the two stages of decoding: bytes that do not inflate to a complete stream, and
    // text that is not a status. No bytes at all counts as the second kind.
    const struct {
        const char* name;
        QByteArray bytes;
        Code code;
    } cases[] = {
        {"empty", QByteArray(), Code::decodingFailed},
        {"not deflate", QByteArray("\xff\xff\xff\xff not deflate"), Code::decompressionFailed},
        {"cut short", valid.left(valid.size() / 2), Code::decompressionFailed},
        {"no songIDs", deflated(R"({"revision":"r","version":1})"), Code::decodingFailed},
        {"songIDs not texts", deflated(R"({"revision":"r","songIDs":[1],"version":1})"), Code::decodingFailed},
        {"not an object", deflated("[1,2]"), Code::decodingFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusFailure(c.bytes), c.code) << c.name;

    // An unknown key is ignored and a higher version is passed on to the caller, not refused.
    const auto extra = WatchSyncWire::decodeStatus(deflated(R"({"extra":true,"revision":"r","songIDs":[],"version":2})"));
    EXPECT_EQ(extra.version, 2);
    // Only userMetadata is missing here. A required list must not be taken as empty, or a damaged
    // delta would pass for one without user data.
    EXPECT_THROW(WatchSyncWire::decodeDelta(deflated(
                     R"({"playlists":[],"removeSongIDs":[],"revision":"r","upsertSongs":[],"version":1})")),
                 WatchSyncWire::WireError);
}

TEST(WatchSyncWire, RefusesADeltaThatInflatesPastItsLimit)
{
    // A small stream that would inflate to more than the limit: valid JSON all the way, so only the size
    // can refuse it.
    QByteArray json = R"({"pad":")";
    // The padding alone is as long as the limit, so the text around it takes the total past it.
    json.append(QByteArray(WatchSyncWire::inflatedLimit, 'a'));
    json.append(R"(","playlists":[],"removeSongIDs":[],"revision":"r","upsertSongs":[],"userMetadata":[],"version":1})");
    const auto bomb = CompressedData::zlibCompress(json);
    ASSERT_TRUE(bomb);
    // The compressed message stays under 1 MiB, so it is the inflated size that counts, not the
    // size received.
    EXPECT_LT(bomb->size(), 1024 * 1024);
    try {
        WatchSyncWire::decodeDelta(*bomb);
        ADD_FAILURE() << "decoded";
    } catch (const WatchSyncWire::WireError& error) {
        EXPECT_EQ(error.code(), WatchSyncWire::WireErrorCode::decompressionFailed);
    }
}

TEST(WatchFileEnvelope, ReadsMetadataAsTheLinkCarriesIt)
{
    using Kind = WatchFileEnvelope::Kind;
    const auto map = [](std::initializer_list<std::pair<QString, QVariant>> entries) {
        QVariantMap result;
        for (const auto& [key, value] : entries)
            result.insert(key, value);
        return result;
    };
    const QString s = QStringLiteral("songID"), f = QStringLiteral("filename"), k = QStringLiteral("kind");
    // Only the exact text "delta" makes a delta; a kind that is missing, cased otherwise or not
    // text means audio. The song ID and file name must be there, the ID as text, though a delta's
    // ID may be empty.
    const struct {
        const char* name;
        QVariantMap metadata;
        std::optional<Kind> kind; // none: no envelope
    } cases[] = {
        {"no kind", map({{s, QStringLiteral("a")}, {f, QStringLiteral("x.dat")}}), Kind::audio},
        {"delta", map({{s, QString()}, {f, QStringLiteral("delta-r.gz")}, {k, QStringLiteral("delta")}}), Kind::delta},
        {"Delta", map({{s, QStringLiteral("a")}, {f, QStringLiteral("x")}, {k, QStringLiteral("Delta")}}), Kind::audio},
        {"kind not text", map({{s, QStringLiteral("a")}, {f, QStringLiteral("x")}, {k, 1}}), Kind::audio},
        {"no songID", map({{f, QStringLiteral("x")}}), std::nullopt},
        {"songID not text", map({{s, 5}, {f, QStringLiteral("x")}}), std::nullopt},
        {"no filename", map({{s, QStringLiteral("a")}}), std::nullopt},
        {"empty", QVariantMap(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto envelope = WatchFileEnvelope::fromMetadata(c.metadata);
        // Stops the test on a mismatch, since the expected kind is dereferenced below.
        ASSERT_EQ(envelope.has_value(), c.kind.has_value()) << c.name;
        if (envelope) {
            EXPECT_EQ(envelope->kind, *c.kind) << c.name;
        }
    }
    const WatchFileEnvelope delta{QString(), QStringLiteral("delta-r.gz"), Kind::delta};
    // All three entries are written even though the song ID is empty; without that entry the
    // metadata would not read back as an envelope.
    EXPECT_EQ(delta.metadata().size(), 3);
    EXPECT_EQ(WatchFileEnvelope::fromMetadata(delta.metadata()), delta);
}
