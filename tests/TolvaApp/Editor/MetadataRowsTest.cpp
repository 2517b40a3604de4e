// The editor's rows: typed text kept as typed, fields take only their characters, differing songs show a dash.
#include "Tolva/Editor/MetadataNumberRows.h"
#include "Tolva/Editor/MetadataSwitchRow.h"
#include "Tolva/Editor/MetadataTextRows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using Metadata::Key;

// Drives real row widgets with simulated keys and direct calls, then reads back the field's text,
// the row's current value and its modified state. A row is built from a field description and its
// initial value; input passes through the character filter into the field, and the row then judges
// itself against that initial value. Where a test attaches a recorder, changes of the modified
// state are also checked as the row's owner would receive them. Several tests build on the state
// left by their earlier steps, so the order of those steps matters.
const QString emDash = QStringLiteral("\u2014");

// The (modified, previously reported) pairs a row told its owner.
struct Reports {
    std::vector<std::pair<bool, bool>> calls;
    // The action holds a pointer to this object, so the recorder must not be moved or destroyed
    // while the row can still report.
    void attach(MetadataRowProtocol& row)
    {
        row.setModifiedStateChangeAction([this](bool modified, bool previous) { calls.emplace_back(modified, previous); });
    }
};

TEST(MetadataRows, TypedTextIsShownAsTypedAndUndoingClearsTheModifiedState)
{
    MetadataTextFieldRow row(Metadata::Field::of(Key::artistName), QStringLiteral("Ann"));
    Reports reports;
    reports.attach(row);
    QTest::keyClicks(row.textField(), QStringLiteral("e"));
    EXPECT_EQ(row.currentValue(), QStringLiteral("Anne"));
    EXPECT_TRUE(row.isModified());
    QTest::keyClick(row.textField(), Qt::Key_Backspace);
    EXPECT_FALSE(row.isModified());
    // Typing "e" reports modified, and the backspace that restores "Ann" reports unmodified.
    // Equality with the initial text decides, not whether the field was ever touched.
    EXPECT_EQ(reports.calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
}

TEST(MetadataRows, DifferingSongsShowAPlaceholderNeverTheMarker)
{
    MetadataTextFieldRow row(Metadata::Field::of(Key::genre), Metadata::multipleValuesMarker);
    EXPECT_TRUE(row.textField()->text().isEmpty());
    EXPECT_FALSE(row.textField()->placeholderText().isEmpty());
    EXPECT_NE(row.textField()->placeholderText(), Metadata::multipleValuesMarker);
    // The empty field reads as no value and still counts as unmodified, so opening the editor on
    // differing songs changes nothing by itself.
    EXPECT_EQ(row.currentValue(), std::nullopt);
    EXPECT_FALSE(row.isModified());
}

TEST(MetadataRows, TagTextIsShownAsPlainText)
{
    // The text holds both markup and a %1 placeholder; each must come through character for
    // character.
    MetadataTextFieldRow row(Metadata::Field::of(Key::title), QStringLiteral("<b>%1</b>"));
    EXPECT_EQ(row.textField()->text(), QStringLiteral("<b>%1</b>"));
    EXPECT_FALSE(row.isModified());
}

TEST(MetadataRows, LyricsTakeLineBreaks)
{
    std::unique_ptr<MetadataRow> row(makeTextInputRow(Metadata::Field::of(Key::lyrics), QStringLiteral("one")));
    auto* lyrics = dynamic_cast<MetadataLyricsRow*>(row.get());
    // An assertion that stops the test, because the lines below dereference the pointer.
    ASSERT_NE(lyrics, nullptr);
    // A new text view has its cursor at the start. Without this move the line break and "two"
    // would land in front of "one".
    lyrics->textView()->moveCursor(QTextCursor::End);
    QTest::keyClick(lyrics->textView(), Qt::Key_Return);
    QTest::keyClicks(lyrics->textView(), QStringLiteral("two"));
    EXPECT_EQ(row->currentValue(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(row->isModified());
    // The same factory gives a single-line row for the composer. The temporary owner lives until
    // the comparison is done and then deletes the row.
    EXPECT_NE(dynamic_cast<MetadataTextFieldRow*>(
                  std::unique_ptr<MetadataRow>(makeTextInputRow(Metadata::Field::of(Key::composer), {})).get()),
              nullptr);
}

TEST(MetadataRows, YearFieldRefusesAFifthDigitAndLetters)
{
    MetadataNumberRow row(Metadata::Field::of(Key::yearReleased), std::nullopt);
    // The letter and the space are refused, so 2, 0, 2 and 4 fill the field, and the final 5 is
    // refused as a fifth digit.
    QTest::keyClicks(row.numberField(), QStringLiteral("2a0 245"));
    EXPECT_EQ(row.numberField()->text(), QStringLiteral("2024"));
    EXPECT_TRUE(row.isModified());
}

TEST(MetadataRows, GainFieldTakesANegativeDecimal)
{
    MetadataNumberRow row(Metadata::Field::of(Key::normalizationGainDb), QStringLiteral("1.00"));
    // The field must be empty first, as a minus is accepted only at the front.
    row.numberField()->clear();
    // After "-3.5" the second minus, the second point and the plus are refused, and the 1 is then
    // taken, giving "-3.51".
    QTest::keyClicks(row.numberField(), QStringLiteral("-3.5-.+1"));
    EXPECT_EQ(row.numberField()->text(), QStringLiteral("-3.51"));
    EXPECT_EQ(row.currentValue(), QStringLiteral("-3.51"));
}

TEST(MetadataRows, DifferingYearsShowADashUntilReplaced)
{
    MetadataNumberRow row(Metadata::Field::of(Key::yearReleased), Metadata::multipleValuesMarker);
    EXPECT_EQ(row.numberField()->text(), emDash);
    // A single number row returns the dash itself as its current value, whereas a number pair puts
    // the marker back.
    EXPECT_EQ(row.currentValue(), emDash);
    EXPECT_FALSE(row.isModified());
    // The dash is ordinary text in the field, so it is selected and deleted before the year is
    // typed.
    row.numberField()->selectAll();
    QTest::keyClick(row.numberField(), Qt::Key_Backspace);
    QTest::keyClicks(row.numberField(), QStringLiteral("1987"));
    EXPECT_EQ(row.currentValue(), QStringLiteral("1987"));
    EXPECT_TRUE(row.isModified());
}

TEST(MetadataRows, NumberPairJoinsItsFieldsAndTurnsTheCountOffWithoutANumber)
{
    MetadataNumberSetRow row(Metadata::Field::of(Key::trackNumber), QStringLiteral("3"), QStringLiteral("12"));
    EXPECT_EQ(row.currentValue(), QStringLiteral("3/12"));
    EXPECT_FALSE(row.isModified());
    EXPECT_TRUE(row.countField()->isEnabled());
    row.countField()->clear();
    // With an empty count the slash goes too, leaving "3" and not "3/".
    EXPECT_EQ(row.currentValue(), QStringLiteral("3"));
    // Puts the count back, since the steps below check that it outlives an emptied number.
    row.countField()->setText(QStringLiteral("12"));
    row.numberField()->setFocus();
    // Moves the cursor behind the 3 so that Backspace removes it.
    QTest::keyClick(row.numberField(), Qt::Key_End);
    QTest::keyClick(row.numberField(), Qt::Key_Backspace);
    // Without a number the count is switched off but keeps its text, so the value becomes "/12".
    // Typing 45 switches it on again and gives "45/12" with nothing retyped.
    EXPECT_FALSE(row.countField()->isEnabled());
    EXPECT_EQ(row.countField()->text(), QStringLiteral("12"));
    EXPECT_EQ(row.currentValue(), QStringLiteral("/12"));
    EXPECT_TRUE(row.isModified());
    QTest::keyClicks(row.numberField(), QStringLiteral("45"));
    EXPECT_TRUE(row.countField()->isEnabled());
    EXPECT_EQ(row.currentValue(), QStringLiteral("45/12"));
}

TEST(MetadataRows, NumberPairKeepsTheMarkerForADashedCount)
{
    MetadataNumberSetRow row(Metadata::Field::of(Key::discNumber), QStringLiteral("1"), Metadata::multipleValuesMarker);
    EXPECT_EQ(row.countField()->text(), emDash);
    // The dash is for display; the joined value carries the marker, and the row still matches its
    // initial state.
    EXPECT_EQ(row.currentValue(), QStringLiteral("1/") + Metadata::multipleValuesMarker);
    EXPECT_FALSE(row.isModified());
}

TEST(MetadataRows, EachSwitchFlipIsReportedAsAChange)
{
    MetadataSwitchRow row(Metadata::Field::of(Key::isPartOfCompilation), false);
    Reports reports;
    reports.attach(row);
    row.theSwitch()->toggle();
    EXPECT_EQ(row.currentValue(), QStringLiteral("1"));
    row.theSwitch()->toggle();
    EXPECT_EQ(row.currentValue(), QStringLiteral("0"));
    EXPECT_FALSE(row.isModified());
    // The second flip returns to the initial false, so it is reported as unmodified with modified
    // as the previous state.
    EXPECT_EQ(reports.calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
}

TEST(MetadataRows, DisabledRowsTakeNoInput)
{
    MetadataNumberSetRow pair(Metadata::Field::of(Key::trackNumber), QStringLiteral("3"), QStringLiteral("12"));
    MetadataSwitchRow flag(Metadata::Field::of(Key::isPartOfCompilation), true);
    MetadataTextFieldRow text(Metadata::Field::of(Key::albumTitle), QStringLiteral("A"));
    // The rows are disabled through their common base, and the state has to reach the inner fields
    // that take the input.
    for (MetadataRow* row : std::initializer_list<MetadataRow*>{&pair, &flag, &text})
        row->setEnabled(false);
    EXPECT_FALSE(pair.numberField()->isEnabled());
    EXPECT_FALSE(pair.countField()->isEnabled());
    EXPECT_FALSE(flag.theSwitch()->isEnabled());
    EXPECT_FALSE(text.textField()->isEnabled());
    pair.setEnabled(true);
    EXPECT_TRUE(pair.countField()->isEnabled());
}

TEST(MetadataRows, BottomTextShowsOnlyWhenSet)
{
    MetadataRow row(Metadata::Field::of(Key::title), QStringLiteral("x"));
    EXPECT_EQ(row.currentValue(), QStringLiteral("x"));
    EXPECT_FALSE(row.isModified());
    // A child widget counts as visible only when its parents are shown, so without this the first
    // label check would fail.
    row.show();
    // Searches by text and visibility, so a hidden label that still holds the old text counts as
    // not showing.
    auto labelShowing = [&](const QString& text) {
        for (const QLabel* label : row.findChildren<QLabel*>())
            if (label->text() == text && label->isVisible())
                return true;
        return false;
    };
    row.setBottomText(QStringLiteral("below"));
    EXPECT_TRUE(labelShowing(QStringLiteral("below")));
    row.setBottomText(std::nullopt);
    EXPECT_FALSE(labelShowing(QStringLiteral("below")));
}

} // namespace
