// A library song's lyrics live in their own table and are read only when a screen shows them: the lyrics
// panel and Get Info's lyrics row each ask for them and show them once they are in.
#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataTextRows.h"
#include "Tolva/Player/Lyrics/LyricsPanel.h"

#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaCore/SmallLibraryFixture.h"

#include "TolvaKernel/LibraryDatabase/LyricsRecord.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

class StoredLyricsShown : public LibraryTesting::SmallLibraryFixture {
protected:
    SongPtr songWithStoredLyrics(const char* id, std::optional<QString> plain, std::optional<TimedLyrics> timed)
    {
        onDatabaseQueue([&] { database().lyrics().saveLyricsRecord(LyricsRecord(QString::fromLatin1(id), plain, timed)); });
        return library->lookups().songForId(QString::fromLatin1(id));
    }
};

TEST_F(StoredLyricsShown, TheLyricsPanelShowsStoredPlainAndTimedLyrics)
{
    const SongPtr plain = songWithStoredLyrics("wall", QStringLiteral("We don't need no education"), std::nullopt);
    const SongPtr timed = songWithStoredLyrics("joga", std::nullopt, TimedLyrics{{{1.0, QStringLiteral("State of emergency")}}});
    ASSERT_TRUE(plain && timed);

    LyricsPanel panel;
    panel.setSong(plain);
    settle();
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::plain);
    EXPECT_EQ(panel.textView()->toPlainText(), QStringLiteral("We don't need no education"));

    panel.setSong(timed);
    settle();
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::synced);

    // A song with no stored lyrics ends in the empty state.
    panel.setSong(library->lookups().songForId(QStringLiteral("alpha")));
    settle();
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::empty);
}

TEST_F(StoredLyricsShown, GetInfosLyricsRowShowsTheStoredLyrics)
{
    const SongPtr song = songWithStoredLyrics("wall", QStringLiteral("Hey teacher"), std::nullopt);
    ASSERT_TRUE(song);
    MetadataSongWriter songWriter({}, std::make_shared<MetadataWriter>());
    MetadataEditor editor({song}, songWriter);
    MetadataForm form(editor, nullptr);
    settle();
    auto* row = dynamic_cast<MetadataLyricsRow*>(form.row(Metadata::Key::lyrics));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textView()->toPlainText(), QStringLiteral("Hey teacher"));
    EXPECT_FALSE(row->isModified());
}

} // namespace
