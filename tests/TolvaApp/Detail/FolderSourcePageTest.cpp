// A connected folder's page: the library's files checked, pulls skip them and ask first, a missing folder said.
#include "DetailFixture.h"

#include "Tolva/Detail/Folder/FolderSourceMenu.h"
#include "Tolva/Detail/Folder/FolderSourcePage.h"
#include "Tolva/Detail/Folder/FolderSourceRows.h"
#include "Tolva/Detail/RowListView.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>

#include <atomic>

namespace {

using namespace Tolva;
using Choice = FolderSourcePage::PullChoice;

// Runs a FolderSourcePage over a real temporary folder and checks what it lists, marks as held,
// asks, pulls and reports. SetUp() writes the files; sourceContext() replaces the context's
// callbacks with ones that hand out prepared library data or record what the page requests, and
// makePage() scripts the answer to the pull question. Listings and walks wait as jobs until
// settle(), so checks before it see the waiting state and checks after it the result. A folder's
// pull runs as a walk, drops the files already held, asks if several remain, and then reaches the
// recorder as a Pull.
struct Pull {
    QStringList files;
    bool wholeFolder;
};

// A connected folder with two albums and a loose file, "01.mp3" in both albums. Pulls brought in the loose
// file and the first album's "01.mp3"; the library's other songs share names (one its size too) with
// files of the folder, which makes none of them the library's.
class FolderSourcePageTest : public DetailTesting::DetailFixture {
protected:
    // Deleted with the fixture, so each test starts with fresh files on disk.
    QTemporaryDir place;
    std::vector<Pull> pulls;
    std::vector<bool> searches; // what the window was told of folder walks
    std::vector<int> asked;
    std::optional<Choice> answer; // none: the question stays open
    // The page reads the library once per listing, so this also counts listings.
    std::atomic<int> libraryReads{0};
    SongList library;
    QHash<QString, qint64> pulled;

    QString root() const { return place.path() + QStringLiteral("/Shared"); }

    void SetUp() override
    {
        write(QStringLiteral("loose.mp3"), 5);
        write(QStringLiteral("First/01.mp3"), 10);
        write(QStringLiteral("First/02.mp3"), 10);
        write(QStringLiteral("Second/01.mp3"), 12);
        write(QStringLiteral("Second/03.mp3"), 12);
        QDir().mkpath(root() + QStringLiteral("/Empty"));
        // These match loose.mp3, Second/01.mp3 and Second/03.mp3 by name and size but lie outside
        // the folder, so matching on name and size would wrongly check both files of Second.
        library = {held(QStringLiteral("/library/a/loose.mp3"), 5), held(QStringLiteral("/library/b/01.mp3"), 12),
                   held(QStringLiteral("/library/c/03.mp3"), 12)};
        // Keys are paths relative to the source and values are sizes. Both entries match the disk,
        // so two of the folder's five files count as held and three are left to pull.
        pulled = {{QStringLiteral("loose.mp3"), 5}, {QStringLiteral("First/01.mp3"), 10}};
    }
    void write(const QString& relative, int bytes) const
    {
        const QString path = root() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // On failure this returns from write() only, not from the test that called it; the macro
        // also requires the function to return void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    // Only the address and size are set; no file is created at the path.
    static SongPtr held(const QString& path, qint64 size)
    {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(path);
        parameters.fileSize = size;
        return std::make_shared<Song>(parameters);
    }
    DetailContext sourceContext()
    {
        // Starts from the fixture's context and replaces only the callbacks below. They capture
        // the fixture, so a page must not outlive it.
        DetailContext made = context();
        made.libraryFiles = [this] {
            ++libraryReads;
            return library;
        };
        // Gives the same records whichever source is asked for.
        made.pulledFiles = [this](const QString&) { return pulled; };
        made.window.pullFromFolderSource = [this](const QStringList& files, const QString&, bool wholeFolder) {
            pulls.push_back({files, wholeFolder});
        };
        made.window.folderSearch = [this](bool searching) { searches.push_back(searching); };
        return made;
    }
    std::unique_ptr<FolderSourcePage> makePage()
    {
        const std::optional<FolderSource> source = FolderSource::make(root());
        EXPECT_TRUE(source);
        auto page = std::make_unique<FolderSourcePage>(*source, sourceContext());
        // Records how many files the question is about. With no answer set, the callback is
        // dropped without being called, which leaves the question open and the pull not started.
        page->setPullConfirmation([this](int count, std::function<void(Choice)> answered) {
            asked.push_back(count);
            if (answer)
                answered(*answer);
        });
        return page;
    }
    // Makes the expected lists independent of where the temporary folder lies.
    QStringList relative(const QStringList& files) const
    {
        QStringList list;
        for (const QString& file : files)
            list << QDir(root()).relativeFilePath(file);
        return list;
    }
    // Gives -1 when no row has the title. Files are titled without their extension, so loose.mp3
    // is found as "loose".
    static int rowTitled(const FolderSourcePage& page, const QString& title)
    {
        for (int row = 0; row < page.model()->rowCount(); ++row)
            if (page.model()->index(row).data(CellRoles::title).toString() == title)
                return row;
        return -1;
    }
    // A role the model gives no value for reads as false, the same as one set to false.
    static bool flag(const FolderSourcePage& page, int row, int role)
    {
        return page.model()->index(row).data(role).toBool();
    }
};

TEST_F(FolderSourcePageTest, TheFolderIsListedWithTheLibrarysFilesChecked)
{
    auto page = makePage();
    // Checked before settle(): the title does not wait for the listing.
    EXPECT_EQ(page->titleLabel()->text(), QFileInfo(root()).fileName());
    settle();
    ASSERT_EQ(page->model()->rowCount(), 4) << "Empty, First, Second, loose";
    const int loose = rowTitled(*page, QStringLiteral("loose"));
    // The three folders take rows 0 to 2, so the loose file comes last.
    ASSERT_EQ(loose, 3);
    EXPECT_TRUE(flag(*page, loose, CellRoles::isChecked));
    // A held file keeps its button, so it can still be pulled again by hand.
    EXPECT_TRUE(flag(*page, loose, CellRoles::hasActionButton));
    EXPECT_FALSE(flag(*page, rowTitled(*page, QStringLiteral("Empty")), CellRoles::hasActionButton)) << "nothing to pull";
    EXPECT_TRUE(flag(*page, rowTitled(*page, QStringLiteral("First")), CellRoles::hasActionButton));
    EXPECT_TRUE(page->statusLabel()->isHidden());

    // A subfolder's page starts from this listing, then reads its own.
    page->activateRow(rowTitled(*page, QStringLiteral("First")));
    ASSERT_EQ(pushed.size(), 1u);
    auto* first = qobject_cast<FolderSourcePage*>(pushed.front());
    ASSERT_TRUE(first);
    // Both rows are there before settle() because the parent's listing already read this level.
    EXPECT_EQ(first->model()->rowCount(), 2);
    settle();
    // Pulled from that place: checked; the other is not.
    EXPECT_TRUE(flag(*first, 0, CellRoles::isChecked));
    // First/02.mp3 has no pull record, and no library song lies at its place.
    EXPECT_FALSE(flag(*first, 1, CellRoles::isChecked));
    // The other album's "01.mp3" is a file of its own, though a library file elsewhere has its name and size.
    page->activateRow(rowTitled(*page, QStringLiteral("Second")));
    ASSERT_EQ(pushed.size(), 2u);
    auto* second = qobject_cast<FolderSourcePage*>(pushed.back());
    ASSERT_TRUE(second);
    settle();
    ASSERT_EQ(second->model()->rowCount(), 2);
    // Second/01.mp3 has 12 bytes, as /library/b/01.mp3 does, and First/01.mp3 has a pull record;
    // neither makes this file held.
    EXPECT_FALSE(flag(*second, 0, CellRoles::isChecked));
    EXPECT_FALSE(flag(*second, 1, CellRoles::isChecked));
    // A file's row pulls that file alone, without asking.
    first->activateRow(0);
    // No settle() comes before this, as a single file needs no walk. The file is already held, yet
    // asking for it directly still pulls it; only folder pulls leave held files out.
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(relative(pulls[0].files), QStringList{QStringLiteral("First/01.mp3")});
    EXPECT_FALSE(pulls[0].wholeFolder);
    EXPECT_TRUE(asked.empty());
}

TEST_F(FolderSourcePageTest, AFolderPullLeavesOutTheLibrarysFilesSaysHowManyAndAsksFirst)
{
    const struct {
        const char* name;
        std::optional<Choice> choice;
        QStringList pulled;
        bool suppressedAfter;
    } cases[] = {
        {"pull", Choice::pull, {"First/02.mp3", "Second/01.mp3", "Second/03.mp3"}, false},
        {"cancel", Choice::cancel, {}, false},
        {"stop asking", Choice::pullAndStopAsking, {"First/02.mp3", "Second/01.mp3", "Second/03.mp3"}, true},
    };
    for (const auto& c : cases) {
        // The choice is stored in the defaults and would carry over, so each case starts with the
        // question switched on.
        VeskKitCore::Defaults::setBool(false, VeskKitCore::Defaults::Key(QStringLiteral("suppressFolderDownloadAlert")));
        pulls.clear();
        asked.clear();
        answer = c.choice;
        auto page = makePage();
        settle();
        const auto menu = page->sourceMenu();
        // The whole-folder download is the first entry of the menu.
        const auto all = std::dynamic_pointer_cast<VeskKitCore::MenuItem>(menu->children.front());
        ASSERT_TRUE(all) << c.name;
        all->action(*all);
        // Every row's button waits while the whole folder is looked through; the rows themselves do not.
        for (int row = 0; row < page->model()->rowCount(); ++row) {
            // Checked before settle(), while the walk is still pending. Even the empty folder and
            // the held file wait, since the walk covers the whole source.
            EXPECT_TRUE(flag(*page, row, CellRoles::isActionButtonWaiting)) << c.name << " row " << row;
            EXPECT_FALSE(flag(*page, row, CellRoles::isLoading)) << c.name << " row " << row;
        }
        EXPECT_EQ(page->statusLabel()->text(), VeskKitCore::localizedString(QStringLiteral("Connections.Download.Finding"), QStringLiteral("Multipeer")));
        settle();
        EXPECT_FALSE(page->walkingPath()) << c.name;
        // Five files less the two held gives 3, and the single entry shows the question was asked
        // once.
        EXPECT_EQ(asked, std::vector<int>{3}) << c.name;
        // The number left out is reported whatever the answer, so it also holds after a cancel.
        EXPECT_TRUE(page->statusLabel()->text().contains(QStringLiteral("2"))) << c.name << ": two files left out";
        QStringList pulled;
        for (const Pull& pull : pulls) {
            pulled << relative(pull.files);
            EXPECT_TRUE(pull.wholeFolder);
        }
        // A cancel records no pull at all, so the gathered list stays empty.
        EXPECT_EQ(pulled, c.pulled) << c.name;
        EXPECT_EQ(FolderSourcePage::suppressesPullConfirmation(), c.suppressedAfter) << c.name;
    }
    // Once told not to ask, a pull of several files starts at once.
    asked.clear();
    pulls.clear();
    // Depends on "stop asking" being the last case, which leaves the question switched off.
    auto page = makePage();
    settle();
    page->pullRow(rowTitled(*page, QStringLiteral("Second")));
    settle();
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(pulls.size(), 1u);
    // Nothing in Second is held, so both files go. Two files would normally raise the question,
    // which is why the empty asked list above proves it was skipped.
    EXPECT_EQ(relative(pulls[0].files), (QStringList{"Second/01.mp3", "Second/03.mp3"}));
}

TEST_F(FolderSourcePageTest, AFolderRowsPullWaitsOnThatRowAloneAndOneNewFileIsPulledWithoutAsking)
{
    auto page = makePage();
    settle();
    const int first = rowTitled(*page, QStringLiteral("First"));
    page->pullRow(first);
    for (int row = 0; row < page->model()->rowCount(); ++row) {
        // Only the pressed row waits here, unlike a pull of the whole source, where all rows do.
        EXPECT_EQ(flag(*page, row, CellRoles::isActionButtonWaiting), row == first) << row;
        EXPECT_FALSE(flag(*page, row, CellRoles::isLoading)) << row;
    }
    // A second press while the walk runs starts no second walk.
    page->pullRow(first);
    // The first walk's job is still pending, so a second walk would make this 2.
    EXPECT_EQ(jobs.size(), 1u);
    settle();
    // First holds two files and one is held, which leaves one to pull. No answer is set in this
    // test, so a question would also have left pulls empty.
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(relative(pulls[0].files), QStringList{QStringLiteral("First/02.mp3")});
    // The row switches to downloading once the pull is handed over; the recorder itself copies
    // nothing.
    EXPECT_EQ(page->model()->index(first).data(CellRoles::downloadState).toInt(),
              static_cast<int>(CellActionButton::DownloadState::downloading));
}

TEST_F(FolderSourcePageTest, TheKeyboardOpensFoldersAndPressesARowsDownloadButton)
{
    auto page = makePage();
    page->resize(800, 600);
    page->show();
    settle();
    // Space on an empty folder does nothing; on a folder it pulls; Return opens it.
    page->list()->setCurrentIndex(page->model()->index(rowTitled(*page, QStringLiteral("Empty"))));
    // Keys act on the list's current row, so the row is selected before each press.
    QTest::keyClick(page->list(), Qt::Key_Space);
    settle();
    EXPECT_TRUE(pulls.empty());
    page->list()->setCurrentIndex(page->model()->index(rowTitled(*page, QStringLiteral("Second"))));
    // Second has two new files, enough to raise the question; without an answer the pull would
    // stay open.
    answer = Choice::pull;
    QTest::keyClick(page->list(), Qt::Key_Space);
    settle();
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(relative(pulls[0].files), (QStringList{"Second/01.mp3", "Second/03.mp3"}));
    QTest::keyClick(page->list(), Qt::Key_Return);
    // Second is still the current row. A count of one shows that Return opened a page and that
    // neither press of Space did.
    EXPECT_EQ(pushed.size(), 1u);
}

TEST_F(FolderSourcePageTest, AMissingFolderIsReportedAndNothingCanBePulled)
{
    auto page = makePage();
    // The first listing has to finish before the folder goes, so that the empty model below shows
    // rows being cleared rather than never filled.
    settle();
    ASSERT_TRUE(QDir(root()).removeRecursively());
    // The page is told to look again explicitly; this test does not rely on the deletion being
    // noticed by itself.
    page->refresh();
    settle();
    EXPECT_TRUE(page->isMissing());
    EXPECT_FALSE(page->statusLabel()->isHidden());
    EXPECT_TRUE(page->statusLabel()->text().contains(QFileInfo(root()).fileName()));
    EXPECT_EQ(page->model()->rowCount(), 0);
    const auto all = std::dynamic_pointer_cast<VeskKitCore::MenuItem>(page->sourceMenu()->children.front());
    ASSERT_TRUE(all);
    // The download entry stays first in the menu but cannot be chosen.
    EXPECT_TRUE(all->hasAttribute(VeskKitCore::MenuElement::Attribute::disabled));
}

// The user's names go into a localised text as they are: a name that looks like a placeholder is not
// filled in.
TEST_F(FolderSourcePageTest, ANameIsShownAsWrittenInTheTextsAroundIt)
{
    // These are the markers QString::arg() replaces. A second arg() call on a text that already
    // holds the name would fill them in and garble it.
    const QString folder = place.path() + QStringLiteral("/Mix %1 %2 %L1");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<FolderSource> source = FolderSource::make(folder);
    ASSERT_TRUE(source);
    FolderSourcePage page(*source, sourceContext());
    settle();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    page.refresh();
    settle();
    ASSERT_TRUE(page.isMissing());
    EXPECT_EQ(page.statusLabel()->text(),
              VeskKitCore::localizedString(QStringLiteral("Connections.Source.Missing"), QStringLiteral("Multipeer"))
                  .arg(QStringLiteral("Mix %1 %2 %L1")));
    // If the localised text had no place for a name, the comparison above would still hold, as
    // both sides would lack it; this check makes sure the name is really shown.
    EXPECT_TRUE(page.statusLabel()->text().contains(QStringLiteral("Mix %1 %2 %L1")));
}

// The finding of a walk is the page's: a page that goes while its walk runs drops the result, asks
// nothing and pulls nothing.
TEST_F(FolderSourcePageTest, AWalkEndsWithItsPage)
{
    auto page = makePage();
    settle();
    page->pullRow(rowTitled(*page, QStringLiteral("Second")));
    ASSERT_EQ(page->statusLabel()->text(),
              VeskKitCore::localizedString(QStringLiteral("Connections.Download.Finding"), QStringLiteral("Multipeer")));
    // The walk must still be pending when the page is destroyed, or the test would only cover a
    // finished walk.
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(searches, std::vector<bool>{true}) << "the window's panel shows the walk";
    // The page goes first and settle() then runs its job, so whatever the job reports back must
    // not reach the destroyed page.
    page.reset();
    settle();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(pulls.empty());
    // Without the closing false, the window's panel would go on showing a walk that nobody is
    // waiting for.
    EXPECT_EQ(searches, (std::vector<bool>{true, false})) << "and its end, though the page went";
}

// The titles of a menu's elements, an inline group's in brackets.
QStringList titles(const VeskKitCore::Menu::Children& children)
{
    // Brackets keep the grouping visible in a flat list: an entry followed by a group of one reads
    // "Lead", "[Remove]", so an ungrouped removal would not compare equal.
    QStringList list;
    for (const auto& child : children) {
        if (const auto group = std::dynamic_pointer_cast<VeskKitCore::Menu>(child))
            list << QStringLiteral("[") + titles(group->children).join(u',') + QStringLiteral("]");
        else
            list << child->title;
    }
    return list;
}

QString multipeer(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

// A connected folder's own actions follow the caller's: subscribing or syncing only with nearby sync
// on, then the removal, always, in a group of its own.
TEST_F(FolderSourcePageTest, TheFoldersOwnActionsFollowNearbySyncAndItsSubscription)
{
    const std::optional<FolderSource> source = FolderSource::make(root());
    ASSERT_TRUE(source);
    // Only the source key is filled in, which ties the subscription to this folder.
    SyncRecords::Relationship subscription;
    subscription.sourceKey = source->sourceKey();
    const QString remove = QStringLiteral("[") + multipeer("Connections.RemoveFolder") + QStringLiteral("]");
    // With nearby sync off, a subscription makes no difference. With it on, the subscription
    // decides between the subscribe entry and the sync entry.
    const struct {
        const char* name;
        bool nearbySync;
        bool subscribed;
        QStringList expected;
    } cases[] = {
        {"off", false, false, {QStringLiteral("Lead"), remove}},
        {"off, subscribed", false, true, {QStringLiteral("Lead"), remove}},
        {"on", true, false, {QStringLiteral("Lead"), multipeer("Subscribe.Menu.Subscribe"), remove}},
        {"on, subscribed", true, true, {QStringLiteral("Lead"), multipeer("Subscribe.Menu.SyncNow"), remove}},
    };
    for (const auto& c : cases) {
        const auto lead = VeskKitCore::MenuItem::make(QStringLiteral("Lead"), {}, [](VeskKitCore::MenuItem&) {});
        const auto children = FolderSourceMenu::connectionMenu(*source, c.nearbySync, c.subscribed ? std::optional(subscription) : std::nullopt,
                                                               {}, {}, {lead}, nullptr, {});
        EXPECT_EQ(titles(children), c.expected) << c.name;
        // Compares pointers: the caller's own element is passed through, not rebuilt with the same
        // title.
        EXPECT_EQ(children.front(), lead) << c.name;
    }

    // The root page leads with its download; a subfolder's page has that alone.
    auto page = makePage();
    settle();
    const QStringList shown = titles(page->sourceMenu()->children);
    // Only the first and last entries are pinned, because what lies between them depends on the
    // nearby sync setting.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.front(), multipeer("Connections.DownloadAll"));
    EXPECT_EQ(shown.back(), remove);
    page->activateRow(rowTitled(*page, QStringLiteral("First")));
    auto* first = qobject_cast<FolderSourcePage*>(pushed.back());
    ASSERT_TRUE(first);
    settle();
    // The removal belongs to the connected folder itself, so a page below it does not offer it.
    EXPECT_EQ(titles(first->sourceMenu()->children), QStringList{multipeer("Connections.DownloadAll")});
}

// Removing a folder asks first, naming it; cancelled it stays, confirmed it goes and its page leaves.
TEST_F(FolderSourcePageTest, RemovingAFolderAsksFirstThenRemovesIt)
{
    // Puts the folder in the store, so that there is something for the confirmed removal to take
    // out.
    const std::optional<FolderSource> source = FolderSourceStore::addFolder(root());
    ASSERT_TRUE(source);
    // Reads the store afresh on each call and matches by id, so it sees the state after each
    // dialog.
    const auto stored = [&] {
        const auto all = FolderSourceStore::all();
        return std::any_of(all.begin(), all.end(), [&](const FolderSource& each) { return each.id == source->id; });
    };
    ASSERT_TRUE(stored());
    // The dialog is titled differently for a subscribed folder; cancelling must leave the folder
    // stored in both cases.
    for (const bool subscribed : {false, true}) {
        int removed = 0;
        QMessageBox* box = FolderSourceMenu::confirmRemoval(*source, subscribed, {}, {}, nullptr, [&removed] { ++removed; });
        const char* title = subscribed ? "Connections.RemoveFolder.Subscribed.Title" : "Connections.RemoveFolder.Confirm.Title";
        // Qt ignores a message box's window title on macOS, so the wording is looked for in the
        // text when the title is empty.
        EXPECT_EQ(box->windowTitle().isEmpty() ? box->text() : box->windowTitle(), multipeer(title).arg(source->displayName));
        box->escapeButton()->click();
        // Lets events queued by the click be delivered before the outcome is checked; the same
        // holds after the confirming click below.
        QCoreApplication::processEvents();
        EXPECT_EQ(removed, 0);
        EXPECT_TRUE(stored());
    }
    int removed = 0;
    QMessageBox* box = FolderSourceMenu::confirmRemoval(*source, false, {}, {}, nullptr, [&removed] { ++removed; });
    QAbstractButton* confirm = nullptr;
    // The confirming button is found by its role rather than its label, which varies with the
    // language.
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            confirm = button;
    ASSERT_TRUE(confirm);
    confirm->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(stored());
}

TEST_F(FolderSourcePageTest, ChangesDuringAListingLeadToExactlyOneMoreAndBurstsWaitForTheDelay)
{
    auto page = makePage();
    // Creating the page already starts a listing, so one job is pending before any refresh is
    // asked for.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(page->isRefreshing());
    page->refresh();
    page->refresh();
    EXPECT_EQ(jobs.size(), 1u) << "no second listing while one runs";
    settle();
    // One read for the first listing and one for the two refreshes made while it ran, which are
    // merged into a single follow-up.
    EXPECT_EQ(libraryReads.load(), 2);
    EXPECT_FALSE(page->isRefreshing());
    for (int change = 0; change < 5; ++change)
        page->refreshSoon();
    // Runs pending work with the clock unmoved, so none of the five requests may have started a
    // listing yet.
    settle();
    EXPECT_EQ(libraryReads.load(), 2) << "nothing before the delay";
    time.advanceSeconds(FolderSourcePage::refreshDelay);
    settle();
    // Five delayed requests add a single listing: 2 + 1 = 3.
    EXPECT_EQ(libraryReads.load(), 3);
}

} // namespace
