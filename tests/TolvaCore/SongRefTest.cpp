// Song references: keys join their fields, read back without the identifier, and need a title.
#include "CoreTestSupport.h"

#include "TolvaCore/References/SongRef.h"

#include <QJsonDocument>

using namespace CoreTest;

namespace {

// Each test starts with a fresh fixture, whose library holds no songs until a test calls setSongs;
// none here does, so whatever resolves must come from the song a reference was made with.
class SongRefTest : public CoreFixture {};

// Spelled out here instead of taken from SongRefKey::separator(), so a change to the key's text
// fails the test.
const QString separator = QStringLiteral(" \u2014\u2014\u2014 ");
const QString emptyMarker = QStringLiteral(";;;;/// this component is empty ///;;;;");

TEST_F(SongRefTest, KeyTextJoinsFieldsWithTheSeparatorAndMarksAbsentOnes)
{
    struct Case {
        SongRefKey key;
        QString text;
    };
    // An absent text field becomes the marker, while an empty one adds nothing between its
    // separators, so the two stay distinct. An absent track number drops its separator too, but 0
    // and -3 are written out: the third key ends in "0".
    const Case cases[] = {
        {{QStringLiteral("A"), std::nullopt, QStringLiteral("B"), std::nullopt}, "A" + separator + emptyMarker + separator + "B"},
        {{QStringLiteral("A"), std::nullopt, QStringLiteral("B"), 7}, "A" + separator + emptyMarker + separator + "B" + separator + "7"},
        {{QStringLiteral("A"), QString(), QString(), 0}, "A" + separator + separator + separator + "0"},
        {{std::nullopt, QStringLiteral("C"), std::nullopt, -3}, emptyMarker + separator + "C" + separator + emptyMarker + separator + "-3"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.key.text(), test.text);
    // A space, three dashes of three bytes each and a space make 11 bytes of UTF-8.
    EXPECT_EQ(separator.toUtf8(), QByteArray::fromHex("20e28094e28094e2809420"));
}

TEST_F(SongRefTest, ReferenceFromSongTakesTrackNumberOnlyWhenNotZero)
{
    // Track 0 means the song has no number, so it becomes nullopt and the key has three fields
    // instead of four.
    const auto untracked = SongRef::make(library.refs.get(), makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 0));
    const auto tracked = SongRef::make(library.refs.get(), makeSong("A", QStringLiteral("X"), QStringLiteral("B"), 7));
    EXPECT_EQ(untracked->trackNumber(), std::nullopt);
    EXPECT_EQ(tracked->trackNumber(), 7);
    EXPECT_EQ(untracked->songIdentifier(), QUrl::fromLocalFile("/music/A.mp3").toString(QUrl::FullyEncoded));
    // Registered with the song: it resolves without asking the library.
    EXPECT_NE(library.refs->song(untracked), nullptr);
    EXPECT_EQ(library.lookups.load(), 0);
}

TEST_F(SongRefTest, StoredFormRoundTripsWithoutTheIdentifier)
{
    // A song is passed so that there is an identifier for the stored form to leave out.
    const auto ref = SongRef::make(library.refs.get(), QStringLiteral("Title"), std::nullopt, QStringLiteral("Album"), 3,
                                   makeSong("Title"));
    const QJsonObject stored = ref->toJson();
    // An absent field has no entry at all, which lets it come back as nullopt and not as an empty
    // string; the two give different keys.
    EXPECT_FALSE(stored.contains("albumArtistName"));
    const auto decoded = SongRef::fromJson(stored);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->songTitle(), "Title");
    EXPECT_EQ(decoded->albumArtistName(), std::nullopt);
    EXPECT_EQ(decoded->albumTitle(), "Album");
    EXPECT_EQ(decoded->trackNumber(), 3);
    EXPECT_EQ(decoded->songIdentifier(), std::nullopt);
    EXPECT_EQ(decoded->key(), ref->key());
}

TEST_F(SongRefTest, DecodingNeedsATitleThatIsNotBlank)
{
    // The title is in turn missing, only spaces, empty and not a string.
    const char* forms[] = {R"({"albumTitle":"B"})", R"({"songTitle":"   "})", R"({"songTitle":""})",
                           R"({"songTitle":5})"};
    for (const char* form : forms)
        EXPECT_EQ(SongRef::fromJson(QJsonDocument::fromJson(form).object()), nullptr) << form;

    // Optional fields are lenient: a track number of 1.5 is dropped, not rounded, and the
    // reference still decodes.
    const auto decoded = SongRef::fromJson(QJsonDocument::fromJson(R"({"songTitle":"T","trackNumber":1.5})").object());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->albumTitle(), std::nullopt);
    EXPECT_EQ(decoded->trackNumber(), std::nullopt);
}

TEST_F(SongRefTest, IdentifiersLeaveOutReferencesWithoutOne)
{
    const auto withSong = SongRef::make(library.refs.get(), makeSong("A"));
    const auto without = SongRef::make(library.refs.get(), QStringLiteral("B"), std::nullopt, std::nullopt, std::nullopt);
    const auto second = SongRef::make(library.refs.get(), makeSong("C"));
    // The result is shorter than the input, so positions do not line up: the third reference's
    // identifier lands at index 1.
    const auto identifiers = SongRef::identifiers({withSong, without, second});
    ASSERT_EQ(identifiers.size(), 2u);
    EXPECT_EQ(identifiers[0], withSong->songIdentifier());
    EXPECT_EQ(identifiers[1], second->songIdentifier());
}

} // namespace
