// The lyrics panel: synced, plain or empty; hand scrolling pauses following; unchanged edits write nothing.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/Lyrics/LyricsPanel.h"
#include "Tolva/Player/Lyrics/LyricsSaving.h"
#include "Tolva/Player/Lyrics/TimedLyricsModel.h"

#include "Support/HeardNotices.h"
#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaModel/Entities/Song.h"

#include <QPlainTextEdit>
#include <QPushButton>

using namespace Tolva;

namespace {

// Drives the timed lyrics model and the lyrics panel on test songs, with the fixture's clock moved
// by hand so that waits are exact. The model gathers playback times and scrolls and publishes
// changes after a delay. The panel picks its mode from the song's lyrics and passes saving,
// looking up and opening addresses to callbacks, which the tests replace to record the calls or to
// answer them later. The last test goes past the panel to the real writer and listens for the
// notice of a failure.
class LyricsScreensTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    static TimedLyrics twoLines() { return TimedLyrics{{{10.0, QStringLiteral("one")}, {20.0, QStringLiteral("two")}}}; }

    SongPtr songWith(std::optional<QString> plain, std::optional<TimedLyrics> timed)
    {
        SongPtr song = source->add(QStringLiteral("Sung"));
        song->setPlainLyrics(plain);
        song->setTimedLyrics(timed);
        return song;
    }
};

} // namespace

TEST_F(LyricsScreensTest, TheCurrentLineIsLookedForOncePerTenthOfASecondWithTheLatestTime)
{
    TimedLyricsModel model(twoLines());
    int changes = 0;
    QObject::connect(&model, &TimedLyricsModel::currentLineChanged, &model, [&changes] { ++changes; });
    time.advanceSeconds(0.1);
    EXPECT_EQ(model.currentLineIndex(), std::nullopt);
    model.updateTime(5);
    model.updateTime(9.6);
    model.updateTime(19.6);
    EXPECT_EQ(changes, 0);
    time.advanceSeconds(0.1);
    // 19.6 already gives the line at 20.0, so the lookup runs at least 0.4 seconds ahead of the
    // playback time.
    EXPECT_EQ(model.currentLineIndex(), 1);
    EXPECT_EQ(changes, 1);
    model.updateTime(25);
    time.advanceSeconds(0.1);
    EXPECT_EQ(changes, 1); // the same line publishes nothing
}

TEST_F(LyricsScreensTest, ScrollingByHandPausesFollowingUntilThreeSecondsAfterTheLastScroll)
{
    TimedLyricsModel model(twoLines());
    std::vector<bool> published;
    QObject::connect(&model, &TimedLyricsModel::userScrollingChanged, &model, [&published](bool on) { published.push_back(on); });
    model.userDidScroll();
    time.advanceSeconds(2.0);
    // This scroll starts the three seconds again: at 4 seconds only 2 have passed since it, and at
    // 5 following resumes. The first scroll has already published true, so the second publishes
    // nothing.
    model.userDidScroll();
    time.advanceSeconds(2.0);
    EXPECT_TRUE(model.isUserScrolling());
    time.advanceSeconds(1.0);
    EXPECT_FALSE(model.isUserScrolling());
    EXPECT_EQ(published, (std::vector<bool>{true, false}));

    std::optional<double> sought;
    model.onSeekRequested = [&sought](double at) { sought = at; };
    // With two lines the valid indexes are 0 and 1; anything outside is ignored and asks for no
    // seek.
    model.seekToLine(-1);
    model.seekToLine(2);
    EXPECT_FALSE(sought.has_value());
    model.seekToLine(1);
    EXPECT_EQ(sought, 20.0);
}

TEST_F(LyricsScreensTest, ThePanelShowsSyncedThenPlainThenTheEmptyState)
{
    LyricsPanel panel;
    panel.setSong(songWith(QStringLiteral("words"), twoLines()));
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::synced);
    panel.setSong(songWith(QStringLiteral("only words"), std::nullopt));
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::plain);
    EXPECT_EQ(panel.textView()->toPlainText(), QStringLiteral("only words"));
    panel.setSong(songWith(std::nullopt, std::nullopt));
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::empty);
}

TEST_F(LyricsScreensTest, EndingAnEditWithoutChangesWritesNothingAndKeepsSeparatePlainLyrics)
{
    const SongPtr song = songWith(QStringLiteral("plain words"), twoLines());
    std::vector<QString> saved;
    LyricsPanel panel;
    // The saver stores the text as well as recording it, because the panel reads the lyrics back
    // from the song. It sets the plain lyrics only, so a change to the timed ones could come only
    // from the panel.
    panel.setSaver([&saved](const SongPtr& s, const QString& text) {
        saved.push_back(text);
        s->setPlainLyrics(text);
    });
    panel.setSong(song);
    panel.beginEditing();
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::editing);
    panel.endEditing();
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(song->plainLyrics(), QStringLiteral("plain words"));
    EXPECT_EQ(song->timedLyrics(), twoLines());

    panel.beginEditing();
    panel.textView()->setPlainText(QStringLiteral("new words"));
    panel.endEditing();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front(), QStringLiteral("new words"));
    EXPECT_EQ(song->timedLyrics(), twoLines());
}

TEST_F(LyricsScreensTest, APasteIsShownAtOnceAndOversizedOrBinaryTextIsRefused)
{
    const SongPtr song = songWith(std::nullopt, std::nullopt);
    int saves = 0;
    LyricsPanel panel;
    panel.setSaver([&saves](const SongPtr& s, const QString& text) {
        ++saves;
        s->setPlainLyrics(text);
    });
    panel.setSong(song);
    EXPECT_FALSE(panel.paste(QString(300 * 1024, QLatin1Char('x'))));
    // A NUL in place of the second letter marks the text as binary, though it is far below the
    // size limit.
    QString binary = QStringLiteral("ab");
    binary[1] = QChar(u'\0');
    EXPECT_FALSE(panel.paste(binary));
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(panel.noteText().isEmpty());
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::empty);
    EXPECT_TRUE(panel.paste(QStringLiteral("la la la")));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::plain);
    // An accepted paste also clears the note left by the refusals.
    EXPECT_TRUE(panel.noteText().isEmpty());
}

TEST_F(LyricsScreensTest, FindingLooksTheLyricsUpAndOffersAWebSearchOnlyForTheUserToOpen)
{
    std::vector<QUrl> opened;
    std::function<void(bool)> answer;
    LyricsPanel panel;
    panel.setOpener([&opened](const QUrl& url) { opened.push_back(url); });
    // The callback is kept instead of called, so the test can look at the panel while the search
    // is still under way.
    panel.setFetcher([&answer](const SongPtr&, std::function<void(bool)> done) { answer = std::move(done); });
    const SongPtr song = songWith(std::nullopt, std::nullopt);
    panel.setSong(song);
    panel.findChild<QPushButton*>(QStringLiteral("findLyricsButton"))->click();
    // Asserted because calling an empty std::function throws.
    ASSERT_TRUE(answer);
    EXPECT_EQ(panel.noteText(), QStringLiteral("Searching…"));
    answer(false);
    EXPECT_EQ(panel.noteText(), QStringLiteral("No lyrics were found for this song."));
    EXPECT_TRUE(opened.empty()); // nothing opens by itself
    ASSERT_FALSE(panel.webSearchButton()->isHidden());
    panel.webSearchButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().toString(QUrl::FullyEncoded).contains(QStringLiteral("Sung")));

    // Found: the panel shows what was stored.
    panel.findLyrics();
    // The lyrics go into the song before the answer, since the answer carries only success and the
    // panel reads the words from the song.
    song->setPlainLyrics(QStringLiteral("found words"));
    answer(true);
    EXPECT_EQ(panel.mode(), LyricsPanel::Mode::plain);
    EXPECT_TRUE(panel.webSearchButton()->isHidden());
}

TEST_F(LyricsScreensTest, ALyricsWriteThatFailsIsToldToTheUser)
{
    TestSupport::HeardNotices heard;
    const std::vector<Notice>& told = heard.all();
    // Nothing creates this file, so the rewrite has to fail, while the song in memory still takes
    // the words.
    const SongPtr song = source->add(QStringLiteral("Gone"), 100, home.path() + QStringLiteral("/missing.flac"));
    LyricsSaving::savePlainLyrics(song, QStringLiteral("words"), std::make_shared<MetadataWriter>());
    EXPECT_EQ(song->plainLyrics(), QStringLiteral("words"));
    // The empty job waits for the queued rewrite to finish; settling then lets its notice arrive.
    MetadataWriter::fileRewriteQueue().sync([] {});
    settle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().kind, Notice::Kind::writeFailed);
    EXPECT_TRUE(told.front().detail.startsWith(QStringLiteral("Gone")));
}
