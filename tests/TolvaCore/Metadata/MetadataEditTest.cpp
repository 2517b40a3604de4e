// Tag edits become the right tags, song values and stamps; gains are kept on the file's own scale.
#include "TolvaCore/Metadata/MetadataEdit.h"
#include "TolvaCore/Metadata/TagValues.h"

#include <gtest/gtest.h>

using namespace Tolva;
using Metadata::Key;

namespace {

// Expected wherever one half of a pair such as "3/12" is not given.
constexpr qint64 none = TagValues::noNumber;

// A missing value and an empty one are different edits: the first leaves the tag unwritten, the
// second writes an empty text.
Metadata::Item item(Key key, std::optional<QString> value)
{
    return Metadata::Item{Metadata::Field::of(key), std::move(value)};
}

TEST(MetadataFields, KeysAndTagKeys)
{
    EXPECT_EQ(Metadata::keyFromRawValue("title"), Key::title);
    EXPECT_EQ(Metadata::keyFromRawValue("dateAdded"), Key::dateAdded);
    // Keys are matched with their case.
    EXPECT_FALSE(Metadata::keyFromRawValue("Title").has_value());
    EXPECT_EQ(Metadata::tagKey(Key::normalizationGainDb), "REPLAYGAIN_TRACK_GAIN");
    // A read-only field still returns a text here, which is no tag name, so isReadOnly() has to be
    // asked before the result is used for writing.
    EXPECT_EQ(Metadata::tagKey(Key::duration), "this is read-only");
    EXPECT_FALSE(Metadata::Field::of(Key::normalizationGainDb).isReadOnly());
    EXPECT_TRUE(Metadata::Field::of(Key::duration).isReadOnly());
    EXPECT_EQ(Metadata::Field::of(Key::normalizationGainDb).placeholder, "0.0");
    // Pins the marker's length; number pairs must recognise it inside a longer value such as the
    // marker followed by "/9".
    EXPECT_EQ(Metadata::multipleValuesMarker.size(), 49);
}

TEST(MetadataEdit, NumberPairs)
{
    const QString marker = Metadata::multipleValuesMarker;
    struct Case {
        std::optional<QString> value;
        qint64 number, count;
        const char* text;
    };
    // The song starts as 7 of 10. The marker stands for its own number, so marker + "/9" gives
    // "7/9". The old count 10 returns in no case: a value without a readable count, even the bare
    // marker, leaves the count empty. The text is built anew from what could be read, so "3/x"
    // becomes "3".
    const Case cases[] = {
        {"3/12", 3, 12, "3/12"}, {"3", 3, none, "3"}, {"/12", none, 12, "/12"}, {"3/x", 3, none, "3"},
        {std::nullopt, none, none, ""}, {"", none, none, ""}, {marker + "/9", 7, 9, "7/9"}, {marker, 7, none, "7"},
        {"3/", 3, none, "3"},
    };
    for (const Case& c : cases) {
        const NumberPair pair = resolveNumberPair(c.value, 7, 10);
        EXPECT_EQ(pair.number, c.number) << c.value.value_or("<none>").toStdString();
        EXPECT_EQ(pair.count, c.count) << c.value.value_or("<none>").toStdString();
        EXPECT_EQ(pair.text, QString::fromLatin1(c.text));
    }
}

TEST(MetadataEdit, GainsReadAsTheEditorWritesThem)
{
    // A leading plus, a decimal comma, a missing space before the unit and a trailing space are
    // all accepted.
    EXPECT_FLOAT_EQ(*editedGain("+3,25dB "), 3.25f);
    EXPECT_FLOAT_EQ(*editedGain("-6,5 dB"), -6.5f);
    // Values out of range are clamped rather than refused: -99 becomes -24.
    EXPECT_FLOAT_EQ(*editedGain("-99"), -24.0f);
    // The unit is matched with its case, and "nan" and "inf" are refused although common number
    // parsers accept them.
    for (const char* bad : {"", "3 DB", "loud", "nan", "inf dB"})
        EXPECT_FALSE(editedGain(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_FALSE(editedGain(std::nullopt).has_value());
}

TEST(MetadataEdit, ItemsBecomeTagsSongValuesAndStamps)
{
    const SongNumbers numbers{1, 10, 1, 1};
    const MetadataEdit edit = makeMetadataEdit(
        {item(Key::title, ""), item(Key::artistName, std::nullopt), item(Key::yearReleased, " 1999"),
         item(Key::trackNumber, "4/10"), item(Key::isPartOfCompilation, "true"),
         item(Key::normalizationGainDb, "+3,25dB "), item(Key::format, "FLAC")},
        numbers);
    EXPECT_EQ(edit.tags.value("TITLE").toString(), "");
    EXPECT_FALSE(edit.tags.contains("ARTIST"));
    EXPECT_EQ(edit.tags.value("YEAR").toString(), " 1999");
    // The outer optional says that the field was edited, the inner one holds the value. The
    // leading space makes " 1999" unreadable as a number, so the tag keeps the text as typed while
    // the song's year is cleared.
    EXPECT_EQ(edit.yearReleased, std::optional<std::optional<qint64>>(std::in_place, std::nullopt));
    // TRACK gets the bare number and TRACKNUMBER the pair, both from the one item "4/10".
    EXPECT_EQ(edit.tags.value("TRACK").toString(), "4");
    EXPECT_EQ(edit.tags.value("TRACKNUMBER").toString(), "4/10");
    EXPECT_EQ(edit.track, (std::pair<qint64, qint64>(4, 10)));
    // The text "true" does not count as yes; the reader's rules treat a COMPILATION tag in the
    // same way.
    EXPECT_EQ(edit.partOfCompilation, false);
    // Gains are kept on the file's own ReplayGain 2.0 scale: written as typed.
    EXPECT_EQ(edit.tags.value("REPLAYGAIN_TRACK_GAIN").toString(), "3.25 dB");
    EXPECT_EQ(edit.normalizationGainDb, std::optional<std::optional<float>>(std::in_place, 3.25f));
    EXPECT_TRUE(edit.removals.isEmpty());
    // A read-only item is passed over without an error.
    EXPECT_FALSE(edit.tags.contains("format"));
    // Stamps follow the order of the items. The artist is stamped although its missing value wrote
    // no tag; the gain and the read-only format are not.
    EXPECT_EQ(edit.stampedKeys, (QStringList{"title", "artistName", "yearReleased", "trackNumber", "isPartOfCompilation"}));
}

TEST(MetadataEdit, AnUnreadableGainRemovesTheTagButTheMarkerChangesNothing)
{
    const SongNumbers numbers{none, none, none, none};
    const MetadataEdit removed = makeMetadataEdit({item(Key::normalizationGainDb, "3 DB")}, numbers);
    EXPECT_EQ(removed.removals, QStringList{"REPLAYGAIN_TRACK_GAIN"});
    // The outer optional is set and the inner one empty: the song's gain is cleared along with the
    // tag, which differs from the unset outer optional of an untouched field below.
    EXPECT_EQ(removed.normalizationGainDb, std::optional<std::optional<float>>(std::in_place, std::nullopt));

    const MetadataEdit kept = makeMetadataEdit(
        {item(Key::normalizationGainDb, Metadata::multipleValuesMarker), item(Key::genre, Metadata::multipleValuesMarker)},
        numbers);
    EXPECT_TRUE(kept.tags.isEmpty());
    EXPECT_TRUE(kept.removals.isEmpty());
    EXPECT_FALSE(kept.normalizationGainDb.has_value());
    EXPECT_FALSE(kept.genre.has_value());
}

} // namespace
