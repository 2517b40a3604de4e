// The Get Info window: Save follows the edits, closing asks only with unsaved ones, a failed save stays open.
#include "Tolva/Editor/GetInfoScene.h"
#include "Tolva/Editor/GetInfoWindow.h"
#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataTextRows.h"

#include "Support/EventLoop.h"
#include "TolvaApp/Editor/TaggedSongFiles.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using Metadata::Key;
using Choice = GetInfoWindow::CloseChoice;

// Fixture for a real GetInfoWindow over copies of tagged files. A test opens a window with a
// prepared answer to the close prompt, edits a row through its text field, saves or closes, and
// then compares the window's state with the tags read back from disk. Toolbar state and writes
// arrive through the event loop, so the tests wait for them instead of checking straight after an
// edit.
class GetInfoWindowTest : public TaggedSongFiles {
protected:
    // A shown window whose close prompt answers `choice` and counts its questions.
    QPointer<GetInfoWindow> windowFor(SongList songs, Choice choice)
    {
        // Closing can delete the window, so it is made on the heap and handed out as a QPointer,
        // which turns null when that happens. A test whose window stays open has to delete it.
        auto* window = new GetInfoWindow(std::move(songs), {}, nullptr, writer);
        // Replaces the real question, which would otherwise wait for a person. The lambda counts
        // on the fixture, so the fixture must outlive the window.
        window->setCloseQuestion([this, choice](QWidget*) {
            ++questions_;
            return choice;
        });
        window->show();
        return window;
    }
    static void edit(GetInfoWindow& window, Key key, const QString& text)
    {
        // The cast is not checked: the key must belong to a row that the form shows and that has a
        // single-line text field.
        dynamic_cast<MetadataTextFieldRow*>(window.form().row(key))->textField()->setText(text);
    }
    static bool settles(GetInfoWindow& window)
    {
        // Holds at once when no save is running, so it has a meaning only after a save was
        // started. The result is false if the save takes longer than 20 seconds.
        return TestSupport::processEventsUntil([&] { return !window.editor().isSaving(); }, std::chrono::seconds(20));
    }

    int questions_ = 0;
};

TEST_F(GetInfoWindowTest, ToolbarSaveFollowsTheEditsAndTheModifiedMark)
{
    QPointer<GetInfoWindow> window = windowFor({songOnCopy("a.flac")}, Choice::cancel);
    auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("GetInfoToolbar"));
    ASSERT_NE(toolbar, nullptr);
    QAction* save = window->saveAction();
    EXPECT_EQ(save->objectName(), "getInfoSave");
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_TRUE(toolbar->actions().contains(save));
    EXPECT_TRUE(window->windowTitle().endsWith("[*]"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(window->isWindowModified());

    edit(*window, Key::genre, QStringLiteral("Folk"));
    // The action is switched in a later turn of the event loop, so a direct check after the edit
    // could come too early.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return save->isEnabled(); }));
    EXPECT_TRUE(window->isWindowModified());
    edit(*window, Key::genre, QString()); // back to the song's own (absent) genre
    // Modified means different from the song's value, not touched: typing a genre and removing it
    // again leaves nothing to save.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !save->isEnabled(); }));
    EXPECT_FALSE(window->isWindowModified());

    edit(*window, Key::genre, QStringLiteral("Folk"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return save->isEnabled(); }));
    save->trigger();
    ASSERT_TRUE(settles(*window));
    // The saved state reaches the toolbar a hop after the save ends.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !save->isEnabled(); }));
    EXPECT_FALSE(window->isWindowModified());
    // Read from the file, so this proves the write itself and not just the state of the window.
    EXPECT_EQ(tagsOf(window->editor().songs().front()).value("GENRE").toString(), "Folk");
    delete window.data();
}

TEST_F(GetInfoWindowTest, ClosingAsksOnlyWithUnsavedEdits)
{
    // One way of closing: the prepared answer, whether a row was edited first, and then whether
    // the window goes and how often it asked.
    struct Case {
        Choice choice;
        bool edited;
        bool closes;
        int questions;
    };
    // The first row pairs an answer of cancel with no edits: the window closes all the same,
    // because the question is never put. With edits the same answer keeps it open.
    const std::vector<Case> cases{
        {Choice::cancel, false, true, 0},
        {Choice::cancel, true, false, 1},
        {Choice::discard, true, true, 1},
        {Choice::save, true, true, 1},
    };
    for (const Case& c : cases) {
        questions_ = 0;
        const SongPtr song = songOnCopy("a.flac");
        QPointer<GetInfoWindow> window = windowFor({song}, c.choice);
        if (c.edited)
            edit(*window, Key::composer, QStringLiteral("Someone"));
        window->close();
        // A window that saves first goes only after its write has ended, so its end is waited for.
        // For one that should stay there is no event to wait for, and 100 ms of event processing
        // lets a wrong close show itself.
        if (c.closes)
            TestSupport::processEventsUntil([&] { return window.isNull(); }, std::chrono::seconds(20));
        else
            TestSupport::processEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(window.isNull(), c.closes) << int(c.choice) << c.edited;
        EXPECT_EQ(questions_, c.questions);
        const QString composer = tagsOf(song).value("COMPOSER").toString();
        // Compares two truths, so it also fails when a discarded or cancelled edit reaches the
        // file.
        EXPECT_EQ(composer == "Someone", c.choice == Choice::save && c.edited);
        // Null and harmless for a window that has closed. Otherwise this removes the one that
        // stayed open, and destroying a widget directly sends no close event, so the question is
        // not asked again.
        delete window.data();
    }
}

TEST_F(GetInfoWindowTest, AFailedSaveListsTheFileAndKeepsTheWindowOpen)
{
    const SongPtr broken = brokenSong();
    // One good file and one that cannot be written: a single failure is enough to keep the window
    // open, even though the answer was to save.
    QPointer<GetInfoWindow> window = windowFor({songOnCopy("a.flac"), broken}, Choice::save);
    edit(*window, Key::albumTitle, QStringLiteral("New"));
    window->close();
    // The QPointer is tested first because a window that closed by mistake would be gone, and the
    // wait should then run out instead of reading a deleted object.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window && window->problemLabel()->isVisibleTo(window); },
                                                std::chrono::seconds(20)));
    EXPECT_TRUE(window->problemLabel()->text().contains(broken->assetUrl().toLocalFile()));
    EXPECT_TRUE(window->saveAction()->isEnabled());
    EXPECT_TRUE(window->isWindowModified());
    // The label shows file names, and plain text keeps characters such as < and & in them from
    // being read as markup.
    EXPECT_EQ(window->problemLabel()->textFormat(), Qt::PlainText);
    delete window.data();
}

} // namespace

namespace {

// The request carries both the identifiers and the songs; the window must edit those same Song
// objects in the same order.
TEST(GetInfoScene, TheRequestsSongsReachTheWindow)
{
    using namespace Tolva;
    const SongPtr first = std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("One")});
    const SongPtr second = std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("Two")});
    const QVariantMap userInfo{{QStringLiteral("songIdentifiers"), QStringList{first->identifier(), second->identifier()}},
                               {QStringLiteral("songs"), QVariantList{QVariant::fromValue(first), QVariant::fromValue(second)}}};
    // The factory's result is owned by the test here, as no parent is passed. The window is never
    // shown.
    std::unique_ptr<QWidget> window(makeGetInfoWindow(userInfo, {}, nullptr, std::make_shared<MetadataWriter>()));
    auto* getInfo = dynamic_cast<GetInfoWindow*>(window.get());
    ASSERT_NE(getInfo, nullptr);
    EXPECT_EQ(getInfo->editor().songs(), (SongList{first, second}));
    // With two songs there is no title row, since one title for both would make no sense.
    EXPECT_EQ(getInfo->form().row(Metadata::Key::title), nullptr);
}

} // namespace
