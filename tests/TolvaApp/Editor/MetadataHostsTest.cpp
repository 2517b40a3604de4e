// Where the editor lives (inspector, sheet, window): edits written once settled, never lost on a new selection.
#include "Tolva/Common/FocusNavigationManager.h"
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Editor/ArtworkImageReading.h"
#include "Tolva/Editor/EditorPages.h"
#include "Tolva/Editor/GetInfoWindow.h"
#include "Tolva/Editor/MetadataArtworkRow.h"
#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataInspector.h"
#include "Tolva/Editor/MetadataPageBar.h"
#include "Tolva/Editor/MetadataSheet.h"
#include "Tolva/Editor/MetadataTextRows.h"

#include "Support/EventLoop.h"
#include "Support/PictureFiles.h"
#include "Support/VirtualTime.h"
#include "TolvaApp/Editor/TaggedSongFiles.h"
#include "Support/HeardNotices.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace MetadataHostsTests {

using namespace Tolva;
using Metadata::Key;
using Choice = MetadataDismissal::Choice;
using namespace std::chrono_literals;

// The cast is not checked, so the key must have a single-line text row. Callers ask again after a
// change of songs, because the form and its rows may be other objects by then.
QLineEdit* fieldOf(MetadataForm& form, Key key)
{
    return dynamic_cast<MetadataTextFieldRow*>(form.row(key))->textField();
}

// Delivers the event straight to the widget, so the row takes itself as edited or left without an
// active window. The real keyboard focus does not move: hasFocus() is not changed by this.
// sendEvent() returns after delivery and does not take the event over, so it can live on the
// stack.
void sendFocus(QWidget* widget, QEvent::Type type)
{
    QFocusEvent event(type, Qt::OtherFocusReason);
    QApplication::sendEvent(widget, &event);
}

// Fixture for the inspector, which writes by itself after a delay. That delay runs on virtual
// time, moved on by the tests, while the file writes run on real threads. A test therefore has to
// do both: move or run the virtual time, and let the real event loop pass on what the threads
// answer.
class MetadataInspectorTest : public TaggedSongFiles {
protected:
    // Runs virtual time forward in small steps, letting the real threads (the file writes) answer.
    void advance(std::chrono::milliseconds by)
    {
        // Small steps let work started by one step become due in a later one; a single leap would
        // give the threads no chance to answer in between. The last step is cut to fit: 120 ms
        // runs as 50, 50 and 20.
        for (auto step = 0ms; step < by; step += 50ms) {
            time_.advance(std::min(50ms, by - step));
            QCoreApplication::processEvents();
        }
    }
    // Waits for a running save without moving the virtual clock forward. It holds at once if no
    // save is running, so a test using it after a flush also proves that the flush began the save
    // right away: otherwise the tag check that follows would fail.
    bool settles(MetadataEditor* editor)
    {
        return TestSupport::processEventsUntil(
            [&] {
                // The end of a save comes back through the virtual queue, so without this the
                // editor would stay in its saving state until the time ran out.
                time_.runPending();
                return !editor->isSaving();
            },
            20s);
    }
    static QString tag(const SongPtr& song, const char* name) { return tagsOf(song).value(QString::fromLatin1(name)).toString(); }

    // A member of the fixture, so it is there before an inspector is made in a test and outlives
    // it.
    TestSupport::VirtualTime time_;
};

TEST_F(MetadataInspectorTest, EditsAreWrittenOnceTheLastChangeIsAQuarterSecondOldAndNoRowIsEdited)
{
    const SongPtr song = songOnCopy("a.flac");
    MetadataInspector inspector({}, nullptr, writer);
    inspector.setSongs({song});
    MetadataEditor* editor = inspector.editor();
    QLineEdit* genre = fieldOf(*inspector.form(), Key::genre);

    genre->setText(QStringLiteral("Fo"));
    advance(300ms);
    genre->setText(QStringLiteral("Folk")); // restarts the delay
    advance(300ms);
    // 600 ms have passed since "Fo" but 300 since "Folk", and nothing is written. Had the second
    // edit not restarted the delay, the write would have begun by now.
    EXPECT_FALSE(editor->isSaving());
    EXPECT_TRUE(editor->writtenItems().empty());
    // Brings the time since the last change to 450 ms, by which the write must have started.
    advance(150ms);
    ASSERT_FALSE(editor->writtenItems().empty());
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(tag(song, "GENRE"), "Folk");

    // While a row is being edited nothing is written; the end of its editing writes at once.
    QLineEdit* composer = fieldOf(*inspector.form(), Key::composer);
    // From here the row counts as being edited.
    sendFocus(composer, QEvent::FocusIn);
    composer->setText(QStringLiteral("Someone"));
    // More than twice the time that was enough above, so it is the open edit and not the delay
    // that holds the write back.
    advance(1000ms);
    EXPECT_NE(tag(song, "COMPOSER"), "Someone");
    sendFocus(composer, QEvent::FocusOut);
    advance(450ms);
    ASSERT_TRUE(settles(inspector.editor()));
    EXPECT_EQ(tag(song, "COMPOSER"), "Someone");
}

TEST_F(MetadataInspectorTest, ANewSelectionFirstWritesThePendingEditsIntoTheSongsShownBefore)
{
    const SongPtr first = songOnCopy("a.flac");
    const SongPtr second = songOnCopy("b.flac");
    MetadataInspector inspector({}, nullptr, writer);
    inspector.setSongs({first});
    // Kept, and watched by the spy, before the selection changes: afterwards the inspector is
    // concerned with the second song, while the save to wait for belongs to the first.
    MetadataEditor* firstEditor = inspector.editor();
    QSignalSpy finished(firstEditor, &MetadataEditor::saveFinished);
    fieldOf(*inspector.form(), Key::albumTitle)->setText(QStringLiteral("Before"));
    inspector.setSongs({second});
    // The new selection is shown at once; it does not wait for the write of the old one.
    EXPECT_EQ(inspector.songs(), SongList{second});
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] {
            time_.runPending();
            return !finished.isEmpty();
        },
        20s));
    EXPECT_EQ(tag(first, "ALBUM"), "Before");
    // The pending edit must go to the songs it was typed for, so the newly shown file keeps its
    // own album.
    EXPECT_EQ(tag(second, "ALBUM"), "Fixture Album");
    EXPECT_TRUE(fieldOf(*inspector.form(), Key::albumTitle)->text().isEmpty()); // the second song's own album
}

TEST_F(MetadataInspectorTest, HidingReturnAndAnEmptySelectionFlushOrClear)
{
    const SongPtr song = songOnCopy("a.flac");
    MetadataInspector inspector({}, nullptr, writer);
    inspector.setSongs({song});
    inspector.show();
    fieldOf(*inspector.form(), Key::composer)->setText(QStringLiteral("Hidden"));
    // No virtual time is moved on, so the write has to come from the hiding and not from the
    // delay.
    inspector.hide();
    ASSERT_TRUE(settles(inspector.editor()));
    EXPECT_EQ(tag(song, "COMPOSER"), "Hidden");

    QLineEdit* genre = fieldOf(*inspector.form(), Key::genre);
    genre->setText(QStringLiteral("Return"));
    // Return also writes without waiting for the delay.
    QTest::keyClick(genre, Qt::Key_Return);
    ASSERT_TRUE(settles(inspector.editor()));
    EXPECT_EQ(tag(song, "GENRE"), "Return");

    // With no songs there is no editor at all, so code that calls editor() has to allow for null;
    // the label for the empty state takes its place.
    inspector.setSongs({});
    EXPECT_EQ(inspector.editor(), nullptr);
    EXPECT_FALSE(inspector.emptyLabel()->isHidden());

    QSignalSpy closing(&inspector, &MetadataInspector::closeRequested);
    inspector.closeButton()->click();
    // The button just asks to be closed. What that means is left to the host that listens to the
    // signal.
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(MetadataInspectorTest, TheNextItemKeepsTheKeyboardInTheEditedField)
{
    const SongList songs{songOnCopy("a.flac"), songOnCopy("b.flac")};
    MetadataInspector inspector({}, nullptr, writer);
    std::size_t shown = 0;
    // The host answers by name, as the main window does without the inspector's header.
    QObject::connect(&inspector, &MetadataInspector::selectionMoveRequested, &inspector, [&](int offset) {
        // Counted in long, so that a step back from 0 gives -1 and is held at 0; in the unsigned
        // type it would wrap to a huge index. At the other end a step on from 1 gives 2 and is
        // held at 1.
        shown = std::size_t(std::clamp<long>(long(shown) + offset, 0, long(songs.size()) - 1));
        QVariantList selection{QVariant::fromValue(songs[shown])};
        // Called by its name, so renaming the method or changing its argument type still compiles
        // and fails only when it runs.
        QMetaObject::invokeMethod(&inspector, "showSongs", Q_ARG(QVariantList, selection));
    });
    inspector.setSongs({songs.front()});
    inspector.show();
    // Qt gives a widget the keyboard focus only in the active window, and this test needs the real
    // focus, not a sent event.
    QApplication::setActiveWindow(&inspector);
    QLineEdit* artist = fieldOf(*inspector.form(), Key::artistName);
    artist->setFocus();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return artist->hasFocus(); }));
    artist->setText(QStringLiteral("Moved On"));
    // The request is answered during the call, through the connection above, so the inspector
    // shows the second song when it returns.
    QMetaObject::invokeMethod(&inspector, "goToNextItem");
    EXPECT_EQ(inspector.songs(), SongList{songs[1]});
    // The field is looked up anew on each pass, since it is the new form's artist field that
    // should take the focus over, and this may happen some turns later.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return fieldOf(*inspector.form(), Key::artistName)->hasFocus(); }));
    // The file itself is asked on each pass, as the edit is written by the editor of a song that
    // is no longer shown.
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] {
            time_.runPending();
            return tag(songs[0], "ARTIST") == "Moved On";
        },
        20s));
    EXPECT_EQ(tag(songs[1], "ARTIST"), "Fixture Artist");
}

// A layout that the inspector's page stands in, as the regular layout is for the window's.
class FocusHostWidget final : public QWidget, public FocusNavigationHost {
public:
    // The way by which a page inside this widget finds the manager to tell about its editing.
    FocusNavigationManager& focusManager() override { return focus; }
    FocusNavigationManager focus{FocusNavigationManager::Layout{}};
};

TEST_F(MetadataInspectorTest, TheWindowsPageAnswersTheCloseButtonTheStepsAndTheEditing)
{
    PageFactories pages;
    // Fills in the factories that a window uses, so the inspector is made here with the
    // connections it has in the application.
    installEditorPages(pages);
    std::vector<MenuCommand> performed;
    WindowServices services;
    services.metadataWriter = writer;
    // Records the commands instead of carrying them out. Both `performed` and `services` are
    // declared before the host, so they are still there while it takes its page down.
    services.perform = [&performed](MenuCommand command) { performed.push_back(command); };
    FocusHostWidget host;
    QWidget* page = pages.inspector({songOnCopy("a.flac")}, services);
    // Hands the page over to the host, which deletes it. It is done before show(), so both become
    // visible together.
    page->setParent(&host);
    host.show();
    auto* inspector = qobject_cast<MetadataInspector*>(page);
    ASSERT_NE(inspector, nullptr);

    QLineEdit* composer = fieldOf(*inspector->form(), Key::composer);
    // The manager learns of the change through pending work, so the state is awaited and not read
    // directly.
    const auto focused = [&](bool expected) {
        return TestSupport::processEventsUntil([&] {
            time_.runPending();
            return host.focus.isInspectorFocused() == expected;
        });
    };
    sendFocus(composer, QEvent::FocusIn);
    EXPECT_TRUE(focused(true)) << "a row edited keeps the window's stepping in the inspector";
    sendFocus(composer, QEvent::FocusOut);
    EXPECT_TRUE(focused(false));

    inspector->closeButton()->click();
    QMetaObject::invokeMethod(inspector, "goToNextItem");
    QMetaObject::invokeMethod(inspector, "goToPreviousItem");
    // The close button becomes the command that toggles the inspector. Each action gives exactly
    // one command, in the order performed.
    EXPECT_EQ(performed,
              (std::vector<MenuCommand>{MenuCommand::toggleInspector, MenuCommand::goToNextItem, MenuCommand::goToPreviousItem}));

    // A page hidden while a row is edited (the column closed, another selection) leaves the window's
    // stepping to the lists.
    sendFocus(composer, QEvent::FocusIn);
    ASSERT_TRUE(focused(true));
    page->hide();
    // Read directly after hide(): the hidden page has to give the stepping back at once. The line
    // below asks once more with the pending work run, so a late focus notice cannot bring the old
    // state back.
    EXPECT_FALSE(host.focus.isInspectorFocused());
    EXPECT_TRUE(focused(false));
}

TEST_F(MetadataInspectorTest, AFailureOfAnInspectorThatHasGoneReachesTheWindowsNotices)
{
    const SongPtr broken = brokenSong();
    // Made before the inspector, so it is already listening when the failure is reported.
    TestSupport::HeardNotices heard;
    {
        MetadataInspector inspector({}, nullptr, writer);
        inspector.setSongs({broken});
        // No time passes after this edit, so its delay has not run out when the inspector is
        // destroyed at the end of the scope.
        fieldOf(*inspector.form(), Key::genre)->setText(QStringLiteral("Lost"));
    } // goes with its edit in flight
    // With no inspector left to show a problem, the failure has to come up as a notice. Its
    // arrival also shows that the edit was still attempted after the inspector had gone.
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] {
            time_.runPending();
            return !heard.detailsOf(Notice::Kind::writeFailed).isEmpty();
        },
        20s));
    EXPECT_TRUE(heard.detailsOf(Notice::Kind::writeFailed).front().contains(broken->assetUrl().toLocalFile()));
}

class MetadataSheetTest : public TaggedSongFiles {};

TEST_F(MetadataSheetTest, CancelAsksOnlyWithEditsAndSavingClosesOnlyAfterEveryFileTookIt)
{
    // One press of Cancel. `broken` adds a second song whose file refuses the write, and `written`
    // is about the first, good file.
    struct Case {
        const char* name;
        bool edited;
        Choice choice;
        bool broken;
        bool closes;
        int questions;
        bool written;
    };
    // The last case shows that the two results are separate: the good file takes the edit while
    // the broken one keeps the sheet open. In the first case the prepared answer is never used,
    // because nothing was edited.
    const std::vector<Case> cases{
        {"nothing edited", false, Choice::cancel, false, true, 0, false},
        {"stay", true, Choice::cancel, false, false, 1, false},
        {"discard", true, Choice::discard, false, true, 1, false},
        {"save changes", true, Choice::save, false, true, 1, true},
        {"save changes that fail", true, Choice::save, true, false, 1, true},
    };
    for (const Case& c : cases) {
        const SongPtr song = songOnCopy("a.flac");
        SongList songs{song};
        if (c.broken)
            songs.push_back(brokenSong());
        MetadataSheet sheet(songs, {}, nullptr, writer);
        int questions = 0;
        // Takes the place of the real prompt, which would block the test.
        sheet.setDismissQuestion([&](QWidget*) {
            ++questions;
            return c.choice;
        });
        sheet.show();
        // Set up before the click, since a sheet without edits may finish within it.
        QSignalSpy finished(&sheet, &QDialog::finished);
        if (c.edited)
            fieldOf(sheet.form(), Key::albumArtistName)->setText(QStringLiteral("Sheet Artist"));
        sheet.cancelButton()->click();
        // Closing and a failed save each have a visible end to wait for. Staying open has none, so
        // that case gets a fixed 100 ms in which a wrong close could happen.
        if (c.closes || c.broken)
            TestSupport::processEventsUntil([&] { return !finished.isEmpty() || !sheet.problemLabel()->isHidden(); }, 20s);
        else
            TestSupport::processEventsFor(100ms);
        // A write may still be running, and the tags below must not be read in the middle of it.
        TestSupport::processEventsUntil([&] { return !sheet.editor().isSaving(); }, 20s);
        EXPECT_EQ(!finished.isEmpty(), c.closes) << c.name;
        EXPECT_EQ(questions, c.questions) << c.name;
        EXPECT_EQ(tagsOf(song).value("ALBUMARTIST").toString() == "Sheet Artist", c.written) << c.name;
        if (c.broken) {
            EXPECT_TRUE(sheet.problemLabel()->text().contains(songs.back()->assetUrl().toLocalFile()));
            // The button may come back on a little after the problem is shown, so a first look
            // that finds it off is followed by a wait.
            EXPECT_TRUE(sheet.saveButton()->isEnabled() || TestSupport::processEventsUntil([&] { return sheet.saveButton()->isEnabled(); }));
        }
    }
}

class MetadataArtworkSaveTest : public TaggedSongFiles {
protected:
    // Gives a picture of a single colour in encoded form. The same colour gives the same pixels
    // again, so the expected picture can be made anew for the comparison at the end.
    static QByteArray png(QColor color)
    {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(color);
        return Testing::encodedPicture(image);
    }

    MetadataSongWriter songWriter_{{}, writer};
};

TEST_F(MetadataArtworkSaveTest, APastedPictureGoesIntoEveryFileAndALargeOneIsAskedFirst)
{
    const SongList songs{songOnCopy("a.flac"), songOnCopy("b.flac")};
    MetadataEditor editor(songs, songWriter_);
    MetadataForm form(editor, nullptr);
    auto* row = dynamic_cast<MetadataArtworkRow*>(form.row(Key::artwork));
    ASSERT_NE(row, nullptr);
    std::vector<std::pair<qint64, std::size_t>> asked;
    bool allow = false;
    // Notes the arguments of each question and refuses. `allow` stays false throughout, so the
    // later save can succeed only if it does not ask.
    editor.setLargeArtworkQuestion([&](qint64 bytes, std::size_t files) {
        asked.emplace_back(bytes, files);
        return allow;
    });

    // One byte above the limit, to test the border itself. The bytes are no picture, which does
    // not matter here: the image shown is passed separately, and the refused save writes nothing.
    const QByteArray large(ArtworkImageReading::confirmedWriteBytes + 1, 'x');
    row->chooseArtwork(ArtworkPicture{QImage::fromData(png(Qt::red)), large});
    EXPECT_FALSE(editor.save());
    ASSERT_EQ(asked.size(), 1u);
    // The question is told the size of the picture and the number of files that would each get it.
    EXPECT_EQ(asked.front(), std::make_pair(qint64(large.size()), std::size_t(2)));
    EXPECT_FALSE(editor.isSaving());

    QMimeData data;
    data.setData(QStringLiteral("image/png"), png(Qt::blue));
    // Goes the way of a paste or a drop and takes the place of the refused large picture. The
    // offer is read in the background, so a save before the reading ends could still see the old
    // choice.
    row->takeOffer(data);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !row->isReadingOffer(); }));
    QSignalSpy finished(&editor, &MetadataEditor::saveFinished);
    ASSERT_TRUE(editor.save());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !finished.isEmpty(); }, 20s));
    EXPECT_EQ(asked.size(), 1u); // a small picture is not asked about
    for (const SongPtr& song : songs) {
        const auto written = TagLibWrapper::getArtwork(song->assetUrl().toLocalFile());
        ASSERT_TRUE(written.has_value());
        // Compares pixels instead of bytes, so the same picture in another encoding would pass as
        // well.
        EXPECT_EQ(ArtworkImageReading::pixelDigest(QImage::fromData(*written)), ArtworkImageReading::pixelDigest(QImage::fromData(png(Qt::blue))));
    }
}

// Page 0 stands for all songs together, and page n for the song at index n - 1.
TEST(MetadataPages, AllThenEachSongAndClampedAtBothEnds)
{
    const SongList songs{std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("a")}),
                         std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("b")})};
    MetadataPages pages(songs);
    EXPECT_EQ(pages.caption(), QStringLiteral("All"));
    EXPECT_FALSE(pages.canGoBack());
    EXPECT_TRUE(pages.canGoForward());
    struct Case {
        int asked;
        int shown;
        QString caption;
        SongList songs;
    };
    // 7 lies beyond the two songs and is held at 2; -3 is held at 0, the page of all songs. One
    // pages object serves all four cases, so each also starts from the page that the one before
    // left.
    const std::vector<Case> cases{{2, 2, QStringLiteral("2 of 2"), {songs[1]}},
                                  {7, 2, QStringLiteral("2 of 2"), {songs[1]}},
                                  {1, 1, QStringLiteral("1 of 2"), {songs[0]}},
                                  {-3, 0, QStringLiteral("All"), songs}};
    for (const Case& c : cases) {
        pages.setCurrent(c.asked);
        EXPECT_EQ(pages.current(), c.shown) << c.asked;
        EXPECT_EQ(pages.caption(), c.caption) << c.asked;
        EXPECT_EQ(pages.songsOf(pages.current()), c.songs) << c.asked;
    }
    pages.setCurrent(2);
    EXPECT_FALSE(pages.canGoForward());
}

class MetadataPageBarTest : public TaggedSongFiles {};

// Turning a page is not a dismissal: the edits of the page being left are saved without a
// question, and into the songs of that page.
TEST_F(MetadataPageBarTest, TurningThePageWritesItsEditsWithoutAsking)
{
    const SongList songs{songOnCopy("a.flac"), songOnCopy("b.flac")};
    MetadataSheet sheet(songs, {}, nullptr, writer);
    int questions = 0;
    // An answer of cancel would keep the sheet where it is, so a question asked by mistake would
    // also show in the page not turning.
    sheet.setDismissQuestion([&](QWidget*) {
        ++questions;
        return Choice::cancel;
    });
    auto* bar = sheet.findChild<MetadataPageBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->caption()->text(), QStringLiteral("All"));
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_EQ(sheet.form().row(Key::title), nullptr);

    // Watches the editor of the page with all songs. It has to be set up before the turn, because
    // sheet.editor() then answers for the first song alone.
    QSignalSpy finished(&sheet.editor(), &MetadataEditor::saveFinished);
    fieldOf(sheet.form(), Key::genre)->setText(QStringLiteral("Paged"));
    bar->nextButton()->click();
    EXPECT_EQ(bar->caption()->text(), QStringLiteral("1 of 2"));
    EXPECT_EQ(sheet.editor().songs(), SongList{songs[0]});
    // The title row appears with a single song; on the page for both there was none.
    EXPECT_NE(sheet.form().row(Key::title), nullptr);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !finished.isEmpty(); }, 20s));
    // The genre was typed on the page for both songs, so both files must have it, although the
    // sheet now shows just the first.
    for (const SongPtr& song : songs)
        EXPECT_EQ(tagsOf(song).value("GENRE").toString(), "Paged");
    EXPECT_EQ(questions, 0);

    // The turns run from "1 of 2" to "2 of 2", where Next is off, and then back over "1 of 2" to
    // "All".
    bar->nextButton()->click();
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    bar->previousButton()->click();
    bar->previousButton()->click();
    EXPECT_EQ(bar->caption()->text(), QStringLiteral("All"));
    EXPECT_EQ(sheet.editor().songs(), songs);

    // A single song has nothing to page through. The bar still exists but is hidden.
    MetadataSheet one({songOnCopy("c.flac")}, {}, nullptr, writer);
    EXPECT_TRUE(one.findChild<MetadataPageBar*>()->isHidden());
}

// A title that holds "%1" or "%2" must come out unchanged. If it were put in and the result then
// filled in again with arg(), those marks would be replaced.
TEST(GetInfoWindowTitle, TagTextIsAnArgumentNeverTheFormat)
{
    struct Case {
        SongList songs;
        QString title;
    };
    const auto song = [](std::optional<QString> title, const char* file) {
        return std::make_shared<Song>(
            Song::Parameters{.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + QString::fromLatin1(file)), .title = title});
    };
    // The name is the title, or the file name for a song without one, or the number of songs if
    // there are several. "[*]" is the place where Qt shows the mark for unsaved changes;
    // windowTitle() returns it as it was set.
    const std::vector<Case> cases{
        {{song(QStringLiteral("50%1 %2 off"), "a.flac")}, QStringLiteral("50%1 %2 off Info[*]")},
        {{song(std::nullopt, "no title.flac")}, QStringLiteral("no title.flac Info[*]")},
        {{song(QStringLiteral("a"), "a.flac"), song(QStringLiteral("b"), "b.flac")}, QStringLiteral("2 songs Info[*]")},
    };
    for (const Case& c : cases) {
        GetInfoWindow window(c.songs, {}, nullptr, std::make_shared<MetadataWriter>());
        EXPECT_EQ(window.windowTitle(), c.title);
    }
}

TEST(MetadataFormLyrics, FoundLyricsReplaceTheRowAndTheButtonComesBack)
{
    MetadataSongWriter songWriter({}, std::make_shared<MetadataWriter>());
    const SongPtr song = std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("Quiet")});
    MetadataEditor editor({song}, songWriter);
    MetadataForm form(editor, nullptr);
    // Holds the completion of the look-up, so the test can look at the row while the search is
    // still open and then choose the result.
    std::function<void(bool)> answer;
    form.setLyricsLookUp([&](const SongPtr& asked, std::function<void(bool)> completion) {
        EXPECT_EQ(asked, song);
        answer = std::move(completion);
    });
    auto* row = dynamic_cast<MetadataLyricsRow*>(form.row(Key::lyrics));
    ASSERT_NE(row, nullptr);
    row->lyricsSearchButton()->click();
    // Off while an answer is awaited, so a second search cannot be started next to the first.
    EXPECT_FALSE(row->lyricsSearchButton()->isEnabled());
    ASSERT_TRUE(answer);
    // Nothing found: the button is back on within the call. The events processed afterwards show
    // that no replacement of the row was queued.
    answer(false);
    EXPECT_TRUE(row->lyricsSearchButton()->isEnabled());
    TestSupport::processEventsFor(20ms);
    EXPECT_EQ(form.row(Key::lyrics), row);

    row->lyricsSearchButton()->click();
    // The lyrics are put on the song before the answer is given, because the new row takes its
    // text from the song; the answer itself carries just yes or no.
    song->setPlainLyrics(QStringLiteral("la la"));
    answer(true);
    // The new row may take the old one's address: the old one is known gone by its guard.
    const QPointer<MetadataLyricsRow> old(row);
    // The old row goes in a later turn of the event loop, so `row` must not be used from here on.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return old.isNull(); }));
    auto* replaced = dynamic_cast<MetadataLyricsRow*>(form.row(Key::lyrics));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->textView()->toPlainText(), QStringLiteral("la la"));
    // The text equals the song's own lyrics, so finding them does not leave an unsaved edit
    // behind.
    EXPECT_FALSE(replaced->isModified());
}

} // namespace
