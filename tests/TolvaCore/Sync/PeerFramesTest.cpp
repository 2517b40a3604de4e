// Frames between devices are told by their magic, read back compressed or plain, and malformed ones refused.
#include "TolvaCore/Sync/PeerFrames.h"

#include "TolvaKernel/Sync/CompressedData.h"

#include <gtest/gtest.h>

using namespace Tolva;
using namespace Tolva::Sync;

namespace {

// One song with all six user-state fields, in a section and in a playlist.
const QByteArray libraryWithUserState = R"({"version":1,"generatedAt":786000000,"sortedArtists":[[{"name":"Ada"}]],)"
    R"("sortedAlbums":[[{"title":"North","artistName":"Ada","isCompilation":false}]],"sortedSongs":[[{"filename":"a.flac",)"
    R"("assetURLString":"file:///m/a.flac","title":"Go","artistName":"Ada","albumTitle":"North","albumTrackNumber":1,)"
    R"("albumTrackCount":1,"discNumber":1,"discCount":1,"partOfCompilation":false,"playbackDuration":200,)"
    R"("isSystemLibraryItem":false,"isHidden":false,"isFavorite":true,"skipWhenShuffling":true,"playCount":12,)"
    R"("skipCount":3,"dateLastPlayed":700000000,"dateAdded":600000000}]],"playlists":[{"name":"Mix","songs":[{)"
    R"("filename":"a.flac","assetURLString":"file:///m/a.flac","title":"Go","albumTrackNumber":1,"albumTrackCount":1,)"
    R"("discNumber":1,"discCount":1,"partOfCompilation":false,"playbackDuration":200,"isSystemLibraryItem":false,)"
    R"("isHidden":false,"isFavorite":true,"playCount":12}]}]})";

// Gives a manifest with one song whose library hash is computed from that same entry. Hash and
// songs therefore agree, and the read-back test can compare both after a round trip.
LibraryManifest smallManifest()
{
    SongManifestEntry entry;
    entry.identifier = QStringLiteral("a.flac");
    entry.equivalenceHash = QStringLiteral("e1");
    entry.contentHash = QStringLiteral("c1");
    entry.title = QStringLiteral("Go");
    entry.artistName = QStringLiteral("Ada");
    entry.duration = 200;
    entry.trackNumber = 1;
    return LibraryManifest(QStringLiteral("PEER"), 1, 1, 1, LibraryManifest::computeLibraryHash({entry}), {entry});
}

// Takes exactly four bytes from the magic, whatever follows them, so callers must pass a tag of at
// least four characters. The payload follows directly, with no length field or separator between,
// which lets the tests build frames the real writers would not produce.
QByteArray withMagic(const char* magic, QByteArrayView payload)
{
    return QByteArray(magic, 4) + payload.toByteArray();
}

// Telling a frame's kind does not check its payload. A bare "TOLM" counts as a manifest here, yet
// reading it is an error in MalformedFramesAreErrors. A kind therefore only says which reader to
// call, not that the reading will succeed.
TEST(PeerFrames, MessagesAreToldByTheirMagicAlone)
{
    struct Case {
        QByteArray message;
        PeerFrameKind kind;
    };
    const QByteArray json = R"({"a":1})";
    // Besides the real magics, the table holds near misses: three bytes are too short, lower case
    // "tolm" is another tag, and a plain text message such as "syncRequest|||x" must fall through
    // as none so that it can be handled as text.
    const Case cases[] = {
        {withMagic("TOLM", json), PeerFrameKind::manifest},
        // A magic alone is a frame for the three that need no payload...
        {"TOLM", PeerFrameKind::manifest},
        {"TOLR", PeerFrameKind::restoreSnapshot},
        {"TOLU", PeerFrameKind::userState},
        // ...but not for the library forms, which need one.
        {"TOLV", PeerFrameKind::none},
        {"TOLZ", PeerFrameKind::none},
        {withMagic("TOLV", json), PeerFrameKind::library},
        {withMagic("TOLZ", "\x10\x00\x00\x00xyz"), PeerFrameKind::olderCompressedArchive},
        {withMagic("TOLR", json), PeerFrameKind::restoreSnapshot},
        {withMagic("TOLU", json), PeerFrameKind::userState},
        {"TOL", PeerFrameKind::none},
        {"", PeerFrameKind::none},
        {"tolm{}", PeerFrameKind::none},
        {"syncRequest|||x", PeerFrameKind::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeerFrames::kindOf(c.message), c.kind) << c.message.toStdString();
}

// Goes through the writers and readers as a pair, then feeds the same readers a payload that was
// never compressed.
TEST(PeerFrames, FramesReadBackCompressedOrPlain)
{
    const LibraryManifest manifest = smallManifest();
    const QByteArray frame = PeerFrames::manifestFrame(manifest);
    // The magic stays outside the compressed part, so a receiver can sort the frame before
    // inflating anything.
    ASSERT_TRUE(frame.startsWith("TOLM"));
    // Compressed: the JSON text does not show in the frame.
    EXPECT_FALSE(frame.contains("libraryHash"));
    const LibraryManifest read = PeerFrames::readManifest(frame);
    EXPECT_EQ(read.songs, manifest.songs);
    // The hash travels as a field of its own, so it is compared apart from the songs.
    EXPECT_EQ(read.libraryHash, manifest.libraryHash);

    // A frame whose payload went uncompressed reads alike.
    const QByteArray plain = withMagic("TOLM", QJsonDocument(manifest.toJson()).toJson(QJsonDocument::Compact));
    // Both forms carry the magic TOLM, so the reader has to tell compressed from plain by the
    // payload itself.
    EXPECT_EQ(PeerFrames::readManifest(plain).songs, manifest.songs);

    // Both writers have the same signature, which lets their addresses share one list type and run
    // through the same checks. A writer with other parameters would not fit in this loop.
    for (const auto& [frameOf, kind] :
         {std::pair{&PeerFrames::libraryFrame, PeerFrameKind::library},
          std::pair{&PeerFrames::restoreSnapshotFrame, PeerFrameKind::restoreSnapshot}}) {
        // The kind passed here is what the caller expects. A frame with another kind's magic is
        // refused, so writer and kind must be paired correctly in the list above.
        const LibraryWirePayload payload = PeerFrames::readLibraryPayload(frameOf(libraryWithUserState), kind);
        // This counts sections, not songs. It is an ASSERT because the next check indexes the
        // first section and would read out of bounds if there were none.
        ASSERT_EQ(payload.sortedSongs.size(), 1u);
        EXPECT_EQ(payload.sortedSongs[0][0].title, QStringLiteral("Go"));
        // The plain form of a library frame is TOLV and that of a restore snapshot is TOLR, so the
        // magic has to follow the kind or the reader would refuse the frame.
        const QByteArray uncompressed = withMagic(kind == PeerFrameKind::library ? "TOLV" : "TOLR", libraryWithUserState);
        EXPECT_EQ(PeerFrames::readLibraryPayload(uncompressed, kind).sortedSongs.size(), 1u);
    }
}

// Each broken frame must raise its own error code: undecodable for the right magic with a bad
// payload, notAFrame for a magic of another kind, and olderArchiveForm for archive data that is
// recognised but not read.
TEST(PeerFrames, MalformedFramesAreErrors)
{
    struct Case {
        QByteArray frame;
        PeerFrameKind expected;
        PeerFrameErrorCode code;
    };
    // This payload inflates properly and fails only afterwards, when the text turns out not to be
    // JSON. It covers the step after decompression.
    const QByteArray deflatedGarbage = *CompressedData::zlibCompress("not json at all, not even close");
    // Valid JSON in a valid compressed payload, but with nothing except a version. The missing
    // keys must be an error and not yield an empty manifest.
    const QByteArray manifestWithoutKeys = *CompressedData::zlibCompress(R"({"version":2})");
    // The same payload can fail differently depending on what was expected: "{}" behind TOLR is
    // notAFrame when a manifest is wanted, while "{}" behind TOLV is undecodable when a library is
    // wanted. A bare TOLV is reported as an older archive form, unlike a bare TOLM or TOLU.
    const Case cases[] = {
        {"TOLM", PeerFrameKind::manifest, PeerFrameErrorCode::undecodable},
        {withMagic("TOLM", deflatedGarbage), PeerFrameKind::manifest, PeerFrameErrorCode::undecodable},
        {withMagic("TOLM", manifestWithoutKeys), PeerFrameKind::manifest, PeerFrameErrorCode::undecodable},
        {withMagic("TOLM", "[1,2]"), PeerFrameKind::manifest, PeerFrameErrorCode::undecodable},
        {withMagic("TOLM", "\xff\xfe\x00\x01"), PeerFrameKind::manifest, PeerFrameErrorCode::undecodable},
        {withMagic("TOLR", "{}"), PeerFrameKind::manifest, PeerFrameErrorCode::notAFrame},
        {withMagic("TOLV", "{}"), PeerFrameKind::library, PeerFrameErrorCode::undecodable},
        {withMagic("TOLV", deflatedGarbage), PeerFrameKind::library, PeerFrameErrorCode::undecodable},
        {"TOLU", PeerFrameKind::userState, PeerFrameErrorCode::undecodable},
        // The keyed-archive forms are refused by name, never decoded.
        {withMagic("TOLZ", "\x05\x00\x00\x00" + deflatedGarbage), PeerFrameKind::library,
         PeerFrameErrorCode::olderArchiveForm},
        {"bplist00\x01\x02", PeerFrameKind::library, PeerFrameErrorCode::olderArchiveForm},
        {"TOLV", PeerFrameKind::library, PeerFrameErrorCode::olderArchiveForm},
        {withMagic("TOLU", "{}"), PeerFrameKind::restoreSnapshot, PeerFrameErrorCode::notAFrame},
    };
    for (const Case& c : cases) {
        try {
            // Manifests have a reader of their own that needs no expected kind. The other kinds
            // share one reader and must name theirs.
            if (c.expected == PeerFrameKind::manifest)
                PeerFrames::readManifest(c.frame);
            else
                PeerFrames::readLibraryPayload(c.frame, c.expected);
            // Reached only when the reader returned without throwing. The failure is recorded and
            // the loop goes on, so one run shows all frames wrongly accepted. Frames are printed
            // as hex because they may hold unprintable bytes.
            ADD_FAILURE() << "read " << c.frame.toHex().toStdString();
        } catch (const PeerFrameError& error) {
            // Only PeerFrameError is caught. Another exception type escapes the loop and fails the
            // whole test, so readers must turn parse failures into this type.
            EXPECT_EQ(error.code(), c.code) << c.frame.toHex().toStdString();
        }
    }
}

// Filtering is judged on what a receiver gets after reading the frame back, not on the frame's
// bytes.
TEST(PeerFrames, UserStateCarriesOnlyTheAllowedCategories)
{
    struct Case {
        UserStateCategories allowed;
        bool favorites;
        bool history;
    };
    // All four combinations of the two switches, given as favorites and then play history. The
    // last one still yields a readable frame, only without any user state.
    const Case cases[] = {{{true, true}, true, true}, {{true, false}, true, false}, {{false, true}, false, true},
                          {{false, false}, false, false}};
    for (const Case& c : cases) {
        // Each frame is made from the same text, which holds all six fields. A field missing
        // afterwards was therefore removed by the filter and not absent from the start.
        const QByteArray frame = PeerFrames::userStateFrame(libraryWithUserState, c.allowed);
        const LibraryWirePayload payload = PeerFrames::readLibraryPayload(frame, PeerFrameKind::userState);
        const SongWireEntry& song = payload.sortedSongs.at(0).at(0);
        // A playlist holds its own copy of the song entry. Filtering only the song sections would
        // still let the like and the play count out through the playlist.
        const SongWireEntry& listed = payload.playlists.at(0).songs.at(0);
        SCOPED_TRACE(testing::Message() << c.allowed.favorites << c.allowed.playHistory);
        // Presence is checked, not the value. A withheld field must be absent, since a written
        // false would tell the receiver that the song is not liked.
        EXPECT_EQ(song.isFavorite.has_value(), c.favorites);
        // The shuffle flag belongs to the favorites category, so it comes and goes with the like.
        EXPECT_EQ(song.skipWhenShuffling.has_value(), c.favorites);
        EXPECT_EQ(listed.isFavorite.has_value(), c.favorites);
        EXPECT_EQ(song.playCount.has_value(), c.history);
        EXPECT_EQ(song.skipCount.has_value(), c.history);
        EXPECT_EQ(song.dateLastPlayed.has_value(), c.history);
        // The date added counts as play history here, although it is not about playing.
        EXPECT_EQ(song.dateAdded.has_value(), c.history);
        EXPECT_EQ(listed.playCount.has_value(), c.history);
        // Only when the field is allowed is there a value to compare; 12 is the count in the
        // source text.
        if (c.history) {
            EXPECT_EQ(song.playCount, 12);
        }
        // What is not user state stays.
        EXPECT_EQ(song.title, QStringLiteral("Go"));
        EXPECT_EQ(payload.playlists.at(0).name, QStringLiteral("Mix"));
    }
    // An array is valid JSON but no library object. The writer must throw on it, since it has no
    // fields that could be filtered.
    EXPECT_THROW(PeerFrames::userStateFrame("[]", {}), PeerFrameError);
}

} // namespace
