// Song identities hash as other machines do and match songs within their tolerances.
#include "TolvaKernel/Crypto/Sha256.h"
#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "TolvaKernel/Sync/StableHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tolva;

namespace {

using Components = QList<std::optional<QString>>;

// Pins the hashes, keys and tolerances by which songs are recognised across libraries. StableHash
// digests a list of optional texts; EquivalenceHashComputation feeds it the normalised title,
// album and artist, the track and a duration bucket. SongFuzzyIdentity compares two songs directly
// instead and so can allow for a few seconds, an unknown track or an absent album. SongIdentityRef
// carries a fuzzy key and an optional hint through JSON.
TEST(StableHashTest, AgreesWithTheDigestOfItsComponents)
{
    // The empty list and a list of one absent component give different hashes, because a zero byte
    // follows each component; an absent and a null text give the same one.
    const std::vector<std::pair<Components, QString>> cases = {
        {{}, QStringLiteral("e3b0c44298fc1c14")},
        {{std::nullopt}, QStringLiteral("6e340b9cffb37a98")},
        {{QString()}, QStringLiteral("6e340b9cffb37a98")},
        {{QStringLiteral("abc")}, QStringLiteral("dc1114cd074914bd")},
    };
    for (const auto& [components, expected] : cases) {
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(StableHash::hash(components), expected);
    }
    // The zero byte after each component keeps ab, c apart from a, bc; plainly joined, both would
    // be abc.
    EXPECT_NE(StableHash::hash({QStringLiteral("ab"), QStringLiteral("c")}),
              StableHash::hash({QStringLiteral("a"), QStringLiteral("bc")}));
    const QString hashed = StableHash::hash({QStringLiteral("Ünïcödé"), std::nullopt, QStringLiteral("日本")});
    EXPECT_EQ(hashed.size(), 16);
    for (const QChar character : hashed)
        EXPECT_TRUE(QStringLiteral("0123456789abcdef").contains(character));
}

// The components are hashed as their UTF-8, a lone surrogate included, as other machines write it.
TEST(StableHashTest, HashesEachComponentsUtf8)
{
    for (const QString& text : {QStringLiteral("Caf\u00e9 \u65e5\u672c \U0001F3B5"), QString(QChar(0xD800)) + QStringLiteral("x"),
                                QStringLiteral("x") + QChar(0xDC00), QStringLiteral("\u007f\u0080\u07ff\u0800\uffff")}) {
        Sha256 digest;
        digest.add(text.toUtf8());
        // The length is given because the view would otherwise end at the literal's first zero
        // byte and add nothing.
        digest.add(QByteArrayView("\0", 1));
        EXPECT_EQ(StableHash::hash({text}), digest.hex().left(16));
    }
}

TEST(StableHashTest, SongKeyJoinsNormalisedTextsAndTheTrack)
{
    const auto title = std::optional(QStringLiteral("Go On!"));
    const auto artist = std::optional(QStringLiteral("The  Ravens "));
    EXPECT_EQ(StableHash::songKey(title, artist, title, 7), QStringLiteral("go on!|the ravens|go on!|7"));
    // An absent track keeps its bar, so the key still has four fields.
    EXPECT_EQ(StableHash::songKey(title, artist, title, std::nullopt), QStringLiteral("go on!|the ravens|go on!|"));
    EXPECT_EQ(StableHash::songKey(std::nullopt, std::nullopt, std::nullopt, -2), QStringLiteral("|||-2"));
}

TEST(EquivalenceHashTest, BucketsDurationsByThreeSecondsAndKeepsTheTrack)
{
    const auto hash = [](double duration, qint64 track) {
        return EquivalenceHashComputation::hash(QStringLiteral("Song"), QStringLiteral("Album"),
                                                QStringLiteral("Artist"), duration, track);
    };
    // The bucket is the duration divided by 3, rounded down: 180.0 and 182.9 both give 60, while
    // 179.9 gives 59. Songs 0.1 seconds apart can thus hash differently across a boundary.
    EXPECT_EQ(hash(180.0, 3), hash(182.9, 3));
    EXPECT_NE(hash(179.9, 3), hash(180.0, 3));
    // Track 0 means unknown and is hashed as an absent component, not as the text 0.
    EXPECT_NE(hash(180.0, 0), hash(180.0, 3));
    // The five components in their order: title, album, artist, track, bucket.
    EXPECT_EQ(hash(180.0, 3), StableHash::hash({QStringLiteral("song"), QStringLiteral("album"), QStringLiteral("artist"),
                                                QStringLiteral("3"), QStringLiteral("60")}));
    EXPECT_EQ(hash(2.9, 0), StableHash::hash({QStringLiteral("song"), QStringLiteral("album"), QStringLiteral("artist"),
                                              std::nullopt, QStringLiteral("0")}));
    // A duration with no bucket hashes as an absent one instead of failing.
    for (const double duration : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(duration);
        // 1e300 is finite, but a third of it is far beyond a 64-bit integer, so it gets no bucket
        // either.
        EXPECT_EQ(hash(duration, 0), StableHash::hash({QStringLiteral("song"), QStringLiteral("album"),
                                                       QStringLiteral("artist"), std::nullopt, std::nullopt}));
    }
}

SongFuzzyIdentity identity(const char* title, const char* artist, const char* album, double duration, qint64 track)
{
    // Read as UTF-8 since later cases spell accents as escaped bytes; as Latin-1 each byte would
    // become a character of its own.
    return SongFuzzyIdentity(QString::fromUtf8(title), QString::fromUtf8(artist), QString::fromUtf8(album), duration,
                             track);
}

TEST(SongFuzzyIdentityTest, MatchesWithinTheTolerances)
{
    const auto base = identity("Go On!", "The Ravens", "North Road", 200.0, 0);
    struct Case {
        SongFuzzyIdentity other;
        bool matches;
    };
    // The base lasts 200.0 seconds: 203.0 is within the 3 seconds allowed, 203.5 is not. An empty
    // album and an unknown track do not prevent a match, but two differing albums do, and the
    // missing exclamation mark makes another title.
    const std::vector<Case> cases = {
        {identity("GO ON!", " the  ravens", "north road", 203.0, 0), true},
        {identity("Go On!", "The Ravens", "North Road", 203.5, 0), false},
        {identity("Go On!", "The Ravens", "", 201.0, 5), true},
        {identity("Go On!", "The Ravens", "Go On!", 200.0, 0), false},
        {identity("Go On", "The Ravens", "North Road", 200.0, 0), false},
        {identity("Go On!", "", "North Road", 200.0, 0), false},
        {identity("Go On!", "The Ravens", "North Road", 0.0, 0), false},
        {identity("Go On!", "The Ravens", "North Road", std::nan(""), 0), false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(base.matches(cases[index].other), cases[index].matches);
        // Asked both ways, since a match must not depend on which song is asked.
        EXPECT_EQ(cases[index].other.matches(base), cases[index].matches);
    }
    EXPECT_TRUE(identity("A", "B", "C", 200.0, 5).matches(identity("A", "B", "C", 200.0, 0)));
    EXPECT_FALSE(identity("A", "B", "C", 200.0, 4).matches(identity("A", "B", "C", 200.0, 5)));
    // Not matchable is not even itself.
    const auto lacking = identity("A", "", "C", 200.0, 1);
    EXPECT_FALSE(lacking.isMatchable());
    EXPECT_FALSE(lacking.matches(lacking));
}

TEST(SongFuzzyIdentityTest, KeysLeaveDurationAndTrackOutAndEqualValuesHashAlike)
{
    const auto one = identity(" Go On!", "The Ravens", "Go On!", 200.0, 7);
    const auto other = identity("go on!", "the ravens", "GO ON!", 240.0, 0);
    EXPECT_EQ(one.fuzzyKey(), QStringLiteral("go on!|the ravens|go on!"));
    EXPECT_EQ(one.fuzzyKey(), other.fuzzyKey());
    // Leaves the album out too: a song without an album can match one with an album, and the two
    // then share this key though their fuzzy keys differ.
    EXPECT_EQ(one.bucketKey(), QStringLiteral("go on!|the ravens"));
    // Equal keys do not make equal identities: 200.0 and 240.0 seconds, tracks 7 and 0 still
    // differ.
    EXPECT_NE(one, other);
    // Canonically equivalent spellings (composed and decomposed) are one identity.
    const auto composed = identity("Caf\xC3\xA9", "X", "", -0.0, 0);
    // The durations are -0.0 and 0.0, which compare equal, so qHash has to give them one value or
    // a hash table could miss one of them.
    const auto decomposed = identity("Cafe\xCC\x81", "X", "", 0.0, 0);
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));
}

TEST(SongIdentityRefTest, WritesTheHintOnlyWhenPresentAndRefusesBadDocuments)
{
    const SongIdentityRef bare{QStringLiteral("a|b|c"), std::nullopt};
    EXPECT_EQ(bare.toJson(), QJsonObject({{QStringLiteral("fuzzyKey"), QStringLiteral("a|b|c")}}));
    const SongIdentityRef hinted{QStringLiteral("a|b|c"), QStringLiteral("42")};
    EXPECT_EQ(SongIdentityRef::fromJson(hinted.toJson()), hinted);
    EXPECT_EQ(SongIdentityRef::fromJson(bare.toJson()), bare);
    EXPECT_FALSE(SongIdentityRef::fromJson({}));
    EXPECT_FALSE(SongIdentityRef::fromJson({{QStringLiteral("fuzzyKey"), 3}}));
    // A hint of the wrong type refuses the document instead of being dropped, so a bad hint is not
    // mistaken for none.
    EXPECT_FALSE(SongIdentityRef::fromJson(
        {{QStringLiteral("fuzzyKey"), QStringLiteral("k")}, {QStringLiteral("hintIdentifier"), 4}}));
    EXPECT_NE(qHash(bare), qHash(hinted));
}

} // namespace
