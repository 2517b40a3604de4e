// The tag editor writes only the modified fields into every song, lists failed files and keeps a file's gain.
#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataNumberRows.h"
#include "Tolva/Editor/MetadataSwitchRow.h"
#include "Tolva/Editor/MetadataTextRows.h"

#include "Support/EventLoop.h"
#include "TolvaApp/Editor/TaggedSongFiles.h"
#include "TolvaCore/Metadata/SongDataReader.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using Metadata::Key;

// Fixture for MetadataEditor without a window around it. A test builds an editor over copied
// files, lets a MetadataForm create the rows, changes them as a user would and saves. The results
// are then compared in three places: the signals, the tags in the file, and the Song objects in
// memory. Those objects need not agree with their files at the start, and several tests use that
// difference to see which side a value came from.
class MetadataEditorTest : public TaggedSongFiles {
protected:
    // Songs carry their file's artist unless given one.
    SongPtr songOnCopy(const QString& name, Song::Parameters parameters = {})
    {
        // Fills in just a missing artist; a test that wants the song and its file to disagree
        // passes its own.
        if (!parameters.artistName)
            parameters.artistName = QStringLiteral("Fixture Artist");
        return TaggedSongFiles::songOnCopy(name, std::move(parameters));
    }

    // Starts a save and waits for its end. True means that it ran to its end, not that each file
    // took it: a save with a failed file finishes too. False is either a save that was refused or
    // one that took over 20 seconds.
    bool saveAndWait(MetadataEditor& editor)
    {
        // Made before save(), so a finish reported during that call would be caught as well.
        QSignalSpy finished(&editor, &MetadataEditor::saveFinished);
        if (!editor.save())
            return false;
        return TestSupport::processEventsUntil([&] { return !finished.isEmpty(); }, std::chrono::seconds(20));
    }

    // Uses the `writer` of the base class, which is constructed before this member.
    MetadataSongWriter songWriter_{{}, writer};
};

// Gives null both for a key without a row and for a row of another type, so a test that names the
// wrong type fails at its check or on first use.
template <typename Row>
Row* rowOf(const MetadataForm& form, Key key)
{
    return dynamic_cast<Row*>(form.row(key));
}

TEST_F(MetadataEditorTest, OneSongHasEveryEditableRowSeveralHaveNoTitleOrLyrics)
{
    MetadataEditor one({songOnCopy("a.flac")}, songWriter_);
    MetadataForm oneForm(one, nullptr);
    EXPECT_NE(oneForm.row(Key::title), nullptr);
    EXPECT_NE(oneForm.row(Key::lyrics), nullptr);
    MetadataEditor many({songOnCopy("a.flac"), songOnCopy("b.flac")}, songWriter_);
    MetadataForm manyForm(many, nullptr);
    EXPECT_EQ(manyForm.row(Key::title), nullptr);
    EXPECT_EQ(manyForm.row(Key::lyrics), nullptr);
    for (const Key key : {Key::artistName, Key::trackNumber, Key::yearReleased, Key::isPartOfCompilation, Key::normalizationGainDb})
        EXPECT_NE(manyForm.row(key), nullptr);
    // A fresh form changes nothing, so there is nothing to save yet.
    EXPECT_FALSE(many.canSave());
}

TEST_F(MetadataEditorTest, SaveWritesOnlyTheModifiedFieldsIntoEverySong)
{
    // The artist in memory differs from the "Fixture Artist" in the files. If save wrote
    // unmodified fields too, the files would end up with "Song Artist". The two genres differ so
    // that the shared field starts without a value of its own.
    const SongList songs{songOnCopy("a.flac", {.artistName = QStringLiteral("Song Artist"), .genre = QStringLiteral("Rock")}),
                         songOnCopy("b.flac", {.artistName = QStringLiteral("Song Artist"), .genre = QStringLiteral("Jazz")})};
    MetadataEditor editor(songs, songWriter_);
    MetadataForm form(editor, nullptr);
    auto* genre = rowOf<MetadataTextFieldRow>(form, Key::genre);
    ASSERT_NE(genre, nullptr);
    // "Rock" and "Jazz" have no common value, so the field is empty instead of showing one of
    // them.
    EXPECT_TRUE(genre->textField()->text().isEmpty());
    QSignalSpy saveState(&editor, &MetadataEditor::saveStateChanged);
    genre->textField()->setText(QStringLiteral("Ambient Pop"));
    rowOf<MetadataSwitchRow>(form, Key::isPartOfCompilation)->theSwitch()->toggle();
    // The answer is current right after the edits; it is the signal that waits for a turn of the
    // event loop.
    EXPECT_TRUE(editor.canSave());
    // Waiting for the first signal and then counting shows that the two edits were gathered: the
    // genre and the switch changed before the event loop ran.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !saveState.isEmpty(); }));
    EXPECT_EQ(saveState.size(), 1); // two rows changing in one turn: one update

    ASSERT_TRUE(saveAndWait(editor));
    EXPECT_TRUE(editor.failedFiles().isEmpty());
    for (const SongPtr& song : songs) {
        const QVariantMap tags = tagsOf(song);
        EXPECT_EQ(tags.value("GENRE").toString(), "Ambient Pop");
        // Artist, title and track number were not edited, so the files keep their own values.
        EXPECT_EQ(tags.value("ARTIST").toString(), "Fixture Artist");
        EXPECT_EQ(tags.value("TITLE").toString(), "Fixture Title");
        EXPECT_EQ(tags.value("TRACKNUMBER").toString(), "5/12");
        // A successful save also updates the Song objects, and the reload below depends on that.
        EXPECT_EQ(song->genre(), "Ambient Pop");
        EXPECT_TRUE(song->isPartOfCompilation());
    }
    EXPECT_TRUE(editor.hasSavedThisSession());
    // The rows are filled again from the songs. Both now share one genre, so it is shown, and as
    // the rows equal the songs nothing counts as modified.
    form.reload();
    EXPECT_EQ(rowOf<MetadataTextFieldRow>(form, Key::genre)->textField()->text(), "Ambient Pop");
    EXPECT_FALSE(editor.canSave());
}

TEST_F(MetadataEditorTest, AFailedWriteIsListedAndSaveStaysOn)
{
    const SongPtr good = songOnCopy("good.flac");
    const SongPtr broken = brokenSong();
    MetadataEditor editor({good, broken}, songWriter_);
    MetadataForm form(editor, nullptr);
    QSignalSpy failures(&editor, &MetadataEditor::failed);
    rowOf<MetadataTextFieldRow>(form, Key::albumTitle)->textField()->setText(QStringLiteral("New Album"));
    // The save finishes in the ordinary way; the failure is told through failedFiles() and the
    // signal.
    ASSERT_TRUE(saveAndWait(editor));
    EXPECT_EQ(editor.failedFiles(), QStringList{broken->assetUrl().toLocalFile()});
    ASSERT_EQ(failures.size(), 1);
    // The first index picks the emission, the second its argument.
    EXPECT_EQ(failures.at(0).at(0).value<MetadataEditorError>(), MetadataEditorError::writeFailed);
    // The edit stays modified and its row usable, so the same value can be saved again without
    // typing it anew.
    EXPECT_TRUE(editor.canSave());
    EXPECT_TRUE(form.row(Key::albumTitle)->isEnabled());
    // The broken file does not hold back the good one, which has its new album already.
    EXPECT_EQ(tagsOf(good).value("ALBUM").toString(), "New Album");
    // The song whose file failed keeps its old album in memory, so memory does not claim a value
    // that its file lacks.
    EXPECT_NE(broken->albumTitle(), "New Album");
}

TEST_F(MetadataEditorTest, AnEmptyTrackNumberClearsThePair)
{
    // Number and count are one tag in the file, written "5/12", and one row in the form with a
    // field for each.
    const SongPtr song = songOnCopy("a.flac", {.albumTrackNumber = 5, .albumTrackCount = 12});
    MetadataEditor editor({song}, songWriter_);
    MetadataForm form(editor, nullptr);
    auto* track = rowOf<MetadataNumberSetRow>(form, Key::trackNumber);
    ASSERT_NE(track, nullptr);
    // Just the number is emptied. The count of 12 remains in its own field, which gives the row
    // the value "/12".
    track->numberField()->clear();
    EXPECT_EQ(track->currentValue(), QStringLiteral("/12"));
    ASSERT_TRUE(saveAndWait(editor));
    // A count without a number is not kept: "/12" is saved as 0 and 0.
    EXPECT_EQ(song->albumTrackNumber(), 0);
    EXPECT_EQ(song->albumTrackCount(), 0);
    // Asks merely that the 12 is gone, so a missing tag and an empty one both pass.
    EXPECT_FALSE(tagsOf(song).value("TRACKNUMBER").toString().contains("12"));
}

TEST_F(MetadataEditorTest, AGainThatDoesNotParseIsRefusedAndTheOtherFieldsAreWritten)
{
    const SongPtr song = songOnCopy("a.flac");
    MetadataEditor editor({song}, songWriter_);
    MetadataForm form(editor, nullptr);
    QSignalSpy failures(&editor, &MetadataEditor::failed);
    auto* gain = rowOf<MetadataNumberRow>(form, Key::normalizationGainDb);
    ASSERT_NE(gain, nullptr);
    // A sign and a point without a digit: the start of a number, but not one that parses.
    gain->numberField()->setText(QStringLiteral("-."));
    rowOf<MetadataTextFieldRow>(form, Key::composer)->textField()->setText(QStringLiteral("Someone"));
    ASSERT_TRUE(saveAndWait(editor));
    // At least one failure is asked for, and the first must be about the gain.
    ASSERT_GE(failures.size(), 1);
    EXPECT_EQ(failures.at(0).at(0).value<MetadataEditorError>(), MetadataEditorError::gainDoesNotParse);
    const QVariantMap tags = tagsOf(song);
    EXPECT_EQ(tags.value("COMPOSER").toString(), "Someone");
    // Neither the file nor the song gets a gain; a value that cannot be read is not turned into
    // zero.
    EXPECT_FALSE(tags.contains(Metadata::tagKey(Key::normalizationGainDb)));
    EXPECT_EQ(song->normalizationGainDb(), std::nullopt);
    // The refused text stays in the row as an unsaved change, so it can be corrected, and saving
    // stays possible because of it.
    EXPECT_TRUE(gain->isModified());
    EXPECT_TRUE(editor.canSave());
}

// A file tagged by another program: its ReplayGain is shown as the file holds it, a gain typed in is
// written as typed, and what is shown, saved again, gives the file its own text back.
TEST_F(MetadataEditorTest, AGainIsShownAndWrittenOnTheFilesOwnScale)
{
    const SongPtr song = songOnCopy("a.flac");
    const QString path = song->assetUrl().toLocalFile();
    // The tag is written past the editor, as another program would do it.
    ASSERT_TRUE(TagLibWrapper::setMetadata(path, {{"REPLAYGAIN_TRACK_GAIN", QStringLiteral("-7.50 dB")}}));
    // The song in memory does not follow a change made to its file from outside, so the gain is
    // read and set by hand.
    song->setNormalizationGainDb(readSongData(path).normalizationGainDb);
    // Values such as -7.5 and 3.25 have exact binary forms, so floats can be compared here without
    // a tolerance.
    EXPECT_EQ(song->normalizationGainDb(), -7.5f);
    // Builds a new editor and form on each call, so the returned text is what a user would see on
    // opening the song now, taken before the new gain is typed over it.
    const auto saveGain = [&](const QString& typed) {
        MetadataEditor editor({song}, songWriter_);
        MetadataForm form(editor, nullptr);
        auto* gain = rowOf<MetadataNumberRow>(form, Key::normalizationGainDb);
        const QString shown = gain->numberField()->text();
        gain->numberField()->setText(typed);
        // A check that goes on after failing, because an ASSERT returns without a value and cannot
        // stand in a lambda that returns one.
        EXPECT_TRUE(saveAndWait(editor)) << typed.toStdString();
        return shown;
    };
    // The call returns the old gain and saves the new one: "-7.50" is shown while 3.25 goes into
    // the file as "3.25 dB".
    EXPECT_EQ(saveGain(QStringLiteral("3.25")), QStringLiteral("-7.50"));
    EXPECT_EQ(tagsOf(song).value("REPLAYGAIN_TRACK_GAIN").toString(), QStringLiteral("3.25 dB"));
    EXPECT_EQ(song->normalizationGainDb(), 3.25f);
    EXPECT_EQ(readSongData(path).normalizationGainDb, 3.25f);
    // Typed with one decimal, the gain is written with two, so the file is back at the exact text
    // "-7.50 dB" it began with.
    EXPECT_EQ(saveGain(QStringLiteral("-7.5")), QStringLiteral("3.25"));
    EXPECT_EQ(tagsOf(song).value("REPLAYGAIN_TRACK_GAIN").toString(), QStringLiteral("-7.50 dB"));
}

TEST_F(MetadataEditorTest, OnlyAnUnparsableGainWritesNothing)
{
    const SongPtr song = songOnCopy("a.flac");
    // A digest of the whole file would also reveal a rewrite that left the tags equal.
    const QByteArray before = AudioFixtures::digest(song->assetUrl().toLocalFile());
    MetadataEditor editor({song}, songWriter_);
    MetadataForm form(editor, nullptr);
    QSignalSpy failures(&editor, &MetadataEditor::failed);
    rowOf<MetadataNumberRow>(form, Key::normalizationGainDb)->numberField()->setText(QStringLiteral("-"));
    // The refused gain was the sole edit, so no field is left to write and no save starts. The
    // failure is reported within the call, which is why nothing is waited for.
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(editor.hasSavedThisSession());
    EXPECT_EQ(AudioFixtures::digest(song->assetUrl().toLocalFile()), before);
}

// The title is announced while it is typed: no save is made and no events are processed before the
// check.
TEST_F(MetadataEditorTest, TitleEditsRenameTheEditor)
{
    MetadataEditor editor({songOnCopy("a.flac")}, songWriter_);
    MetadataForm form(editor, nullptr);
    QSignalSpy titles(&editor, &MetadataEditor::titleChanged);
    rowOf<MetadataTextFieldRow>(form, Key::title)->textField()->setText(QStringLiteral("Renamed"));
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last().at(0).toString(), "Renamed");
}

} // namespace
