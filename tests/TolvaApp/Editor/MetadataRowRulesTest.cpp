// The editor's row rules: modified against the initial value, blanks as none, dashes for differing songs.
#include "Tolva/Editor/MetadataRowRules.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
namespace Rules = MetadataRowRules;
using Text = std::optional<QString>;

// Checks the row rules as plain functions: each test hands them an initial value, a typed text or
// a proposed edit and compares the answer, with no widget built. Most tests loop over a table of
// cases, while the smaller ones state their expectations directly. The marker stands for songs
// that differ, and the dash is the form in which number rows show it, so the two constants tie the
// number, pair and edit tests together. Absent values and empty strings are kept apart throughout,
// because several rules answer differently for them.
const QString marker = Metadata::multipleValuesMarker;
const QString dash = QStringLiteral("\u2014");

// One row for both the text and the number table. An initial of std::nullopt means there was no
// value, while QString() as the text means a field that is there but empty.
struct ModifiedCase {
    const char* name;
    Text initial;
    Text text;
    bool modified;
};

TEST(MetadataRowRules, TextRowModifiedAgainstItsInitialText)
{
    // With no initial value or the marker, an empty field counts as untouched. Spaces alone are
    // blank too, but a tab is not. Against a real initial text the comparison is exact, so "Song"
    // differs from both "song" and "Song ".
    const std::vector<ModifiedCase> cases{
        {"no initial, nothing typed", std::nullopt, QString(), false},
        {"no initial, spaces only", std::nullopt, QStringLiteral("  "), false},
        {"no initial, a tab is text", std::nullopt, QStringLiteral("\t"), true},
        {"no initial, typed", std::nullopt, QStringLiteral("a"), true},
        {"marker, left empty", marker, QString(), false},
        {"marker, typed", marker, QStringLiteral("Song"), true},
        {"blank initial, typed", QStringLiteral(" "), QStringLiteral("x"), true},
        {"same text", QStringLiteral("Song"), QStringLiteral("Song"), false},
        {"changed case", QStringLiteral("Song"), QStringLiteral("song"), true},
        {"trailing space", QStringLiteral("Song"), QStringLiteral("Song "), true},
        {"cleared", QStringLiteral("Song"), QString(), true},
        {"blanked", QStringLiteral("Song"), QStringLiteral("   "), true},
    };
    // EXPECT_EQ carries on after a failure, so one run names each failing case.
    for (const ModifiedCase& c : cases)
        EXPECT_EQ(Rules::textIsModified(c.initial, c.text), c.modified) << c.name;
}

TEST(MetadataRowRules, TextValueIsNoneWhenBlankAndUntrimmedOtherwise)
{
    EXPECT_EQ(Rules::textValue(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(Rules::textValue(QString()), std::nullopt);
    // The outer spaces survive; a rule that trimmed would return "a" and fail here.
    EXPECT_EQ(Rules::textValue(QStringLiteral(" a ")), QStringLiteral(" a "));
}

TEST(MetadataRowRules, NumberRowModifiedAgainstItsInitialNumber)
{
    // An untouched field for differing songs holds the dash, so the dash matches the marker.
    // Deleting it is a change, unlike in text rows, where an empty field under the marker is the
    // untouched state.
    const std::vector<ModifiedCase> cases{
        {"marker kept as dash", marker, dash, false},
        {"marker deleted", marker, QString(), true},
        {"marker missing text", marker, std::nullopt, true},
        {"marker replaced", marker, QStringLiteral("1999"), true},
        {"same year", QStringLiteral("1999"), QStringLiteral("1999"), false},
        {"other year", QStringLiteral("1999"), QStringLiteral("2000"), true},
        {"year cleared", QStringLiteral("1999"), QString(), true},
        {"none, left empty", std::nullopt, QString(), false},
        {"none, typed", std::nullopt, QStringLiteral("7"), true},
    };
    for (const ModifiedCase& c : cases)
        EXPECT_EQ(Rules::numberIsModified(c.initial, c.text), c.modified) << c.name;
}

TEST(MetadataRowRules, NumberShownAsDashForDifferingSongs)
{
    EXPECT_EQ(Rules::numberShown(marker), dash);
    // No number gives an empty string to put in the field, not an absent one.
    EXPECT_EQ(Rules::numberShown(std::nullopt), QString());
    EXPECT_EQ(Rules::numberShown(QStringLiteral("12")), QStringLiteral("12"));
}

TEST(MetadataRowRules, PairValueJoinsNumberAndCountWithTheMarkerForDashes)
{
    struct Case {
        Text number;
        Text count;
        Text value;
    };
    // A blank count drops the slash, giving "3", while an empty number keeps it, giving "/12". An
    // absent number yields no value at all, even beside a count. A dash on either side is turned
    // back into the marker, so "3" and a dash give "3/" plus the marker.
    const std::vector<Case> cases{
        {QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("3/12")},
        {QStringLiteral("3"), QString(), QStringLiteral("3")},
        {QStringLiteral("3"), QStringLiteral(" "), QStringLiteral("3")},
        {QString(), QStringLiteral("12"), QStringLiteral("/12")},
        {std::nullopt, QStringLiteral("12"), std::nullopt},
        {QStringLiteral("3"), dash, QStringLiteral("3/") + marker},
        {dash, QStringLiteral("12"), marker + QStringLiteral("/12")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rules::pairValue(c.number, c.count), c.value) << c.number.value_or("(none)").toStdString();
}

// One proposed edit: length characters of text, starting at position, are to be replaced. Length 0
// is an insertion and an empty replacement is a deletion.
struct EditCase {
    const char* name;
    Rules::InputFilter filter;
    QString text;
    qsizetype position;
    qsizetype length;
    QString replacement;
    bool accepted;
};

TEST(MetadataRowRules, InputFiltersTakeOnlyTheirCharacters)
{
    using enum Rules::InputFilter;
    // Digits stop at four: "199" takes a 9, but "1999" takes no 1. A dash already in the field
    // does not block a digit typed after it. A range past the end is refused: position 2 plus
    // length 1 is 3, and "12" has two characters. Gain allows seven characters, so "-12.12" may
    // grow to "-12.123" but no further.
    const std::vector<EditCase> cases{
        {"fourth year digit", digits, QStringLiteral("199"), 3, 0, QStringLiteral("9"), true},
        {"fifth year digit", digits, QStringLiteral("1999"), 4, 0, QStringLiteral("1"), false},
        {"letter", digits, QStringLiteral("19"), 2, 0, QStringLiteral("a"), false},
        {"space", digits, QStringLiteral("19"), 2, 0, QStringLiteral(" "), false},
        {"pasted year", digits, QString(), 0, 0, QStringLiteral("2024"), true},
        {"pasted with a space", digits, QString(), 0, 0, QStringLiteral("20 4"), false},
        {"deleting", digits, QStringLiteral("1999"), 3, 1, QString(), true},
        {"digit over the dash", digits, dash, 1, 0, QStringLiteral("5"), true},
        {"range outside the text", digits, QStringLiteral("12"), 2, 1, QStringLiteral("3"), false},
        {"gain minus first", gain, QString(), 0, 0, QStringLiteral("-"), true},
        {"gain minus after a digit", gain, QStringLiteral("3"), 1, 0, QStringLiteral("-"), false},
        {"gain point", gain, QStringLiteral("-3"), 2, 0, QStringLiteral("."), true},
        {"gain second point", gain, QStringLiteral("-3.5"), 4, 0, QStringLiteral("."), false},
        {"gain seven characters", gain, QStringLiteral("-12.12"), 6, 0, QStringLiteral("3"), true},
        {"gain eighth character", gain, QStringLiteral("-12.123"), 7, 0, QStringLiteral("4"), false},
        {"gain plus", gain, QString(), 0, 0, QStringLiteral("+"), false},
        {"gain comma", gain, QStringLiteral("3"), 1, 0, QStringLiteral(","), false},
    };
    for (const EditCase& c : cases)
        EXPECT_EQ(Rules::acceptsEdit(c.filter, c.text, c.position, c.length, c.replacement), c.accepted) << c.name;
}

TEST(MetadataRowRules, OnlyTheGainTakesTheGainFilter)
{
    EXPECT_EQ(Rules::inputFilter(Metadata::Key::normalizationGainDb), Rules::InputFilter::gain);
    EXPECT_EQ(Rules::inputFilter(Metadata::Key::yearReleased), Rules::InputFilter::digits);
    EXPECT_EQ(Rules::inputFilter(Metadata::Key::trackNumber), Rules::InputFilter::digits);
}

} // namespace
