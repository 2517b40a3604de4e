// The folder page: rows headed by kind, empty folders hidden on request, a burst of changes rebuilt once.
#include "DetailFixture.h"

#include "Tolva/Detail/Folder/FolderPage.h"
#include "Tolva/Detail/Folder/FolderRowsModel.h"

#include "TolvaUI/Cells/CellRoles.h"

#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include <atomic>

namespace {

using namespace Tolva;
using DetailTesting::makeSong;

// Builds small folder trees in memory and checks how a FolderPage lays them out as rows, opens and
// plays them, and merges refreshes. The fixture's tree() gives a root with a folder that holds no
// songs, a full folder and one loose song; provider() wraps it as the callback a page uses to
// fetch a new tree, and counts the calls. Pages opened and songs played are read from pushed and
// actions. Refreshed state is checked only after settle(), and a delayed refresh also needs the
// clock moved on first.
FolderNode folder(const QString& path, std::vector<FolderNode> subfolders, SongList songs)
{
    // The name is the last part of the path: "Empty/Inner" gives "Inner", and the root's empty
    // path gives an empty name.
    const QString name = path.section(QLatin1Char('/'), -1);
    return FolderNode{name, path, std::move(subfolders), std::move(songs), true};
}

class FolderPageTest : public DetailTesting::DetailFixture {
protected:
    SongPtr top = makeSong(QStringLiteral("Top"));
    SongPtr deep = makeSong(QStringLiteral("Deep"));
    // Atomic, so the count stays right even if a page calls its provider from another thread.
    std::atomic<int> builds{0};

    FolderNode tree(const SongList& deepSongs) const
    {
        // "Empty" has a subfolder but no song at any depth, so hiding it requires looking through
        // the whole subtree, not just checking for children.
        return folder(QString(), {folder(QStringLiteral("Empty"), {folder(QStringLiteral("Empty/Inner"), {}, {})}, {}),
                                  folder(QStringLiteral("Full"), {}, deepSongs)},
                      {top});
    }
    FolderPage::RootProvider provider(const SongList& deepSongs)
    {
        // The songs are captured by value because the page calls this after provider() has
        // returned; the fixture is captured by pointer and must outlive the page.
        return [this, deepSongs] {
            ++builds;
            return tree(deepSongs);
        };
    }
};

TEST_F(FolderPageTest, RowsHideEmptyFoldersWhenAsked)
{
    // Folders come before songs, so the rows are Empty, Full, Top.
    FolderPage page(tree({deep}), true, {}, context());
    EXPECT_EQ(page.model()->rowCount(), 3) << "two folders, one song";
    EXPECT_EQ(page.model()->index(0).data(CellRoles::title).toString(), QStringLiteral("Empty"));
    EXPECT_EQ(page.model()->index(2).data(CellRoles::title).toString(), QStringLiteral("Top"));
    FolderPage::setHidesEmptyFolders(true);
    // The setting belongs to the class, not to this page; giving the page its own node again makes
    // it lay out its rows under the new setting.
    page.setNode(page.node());
    EXPECT_EQ(page.model()->rowCount(), 2);
    EXPECT_EQ(page.model()->index(0).data(CellRoles::title).toString(), QStringLiteral("Full"));
    EXPECT_EQ(page.model()->index(0).data(CellRoles::songCount).toInt(), 1);
    // The menu's switch turns it off again.
    const auto menu = page.moreMenu();
    // The switch is looked up by position, as the first entry of the menu's last group, so
    // reordering the menu breaks this lookup.
    const auto group = std::dynamic_pointer_cast<VeskKitCore::Menu>(menu->children.back());
    ASSERT_TRUE(group);
    const auto hide = std::dynamic_pointer_cast<VeskKitCore::MenuItem>(group->children.front());
    EXPECT_TRUE(hide->isSelected);
    // Calling the action stands in for a click. It must both clear the setting and bring the row
    // back, as no setNode() follows here.
    hide->action(*hide);
    EXPECT_FALSE(FolderPage::hidesEmptyFolders());
    EXPECT_EQ(page.model()->rowCount(), 3);
}

TEST_F(FolderPageTest, EachKindOfRowIsHeadedByItsSectionAndCount)
{
    const auto text = [](const char* key) { return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library")); };
    struct Heading {
        int row;
        QString title;
        int count;
    };
    // A heading sits on the first row of its kind. In "both", two folders fill rows 0 and 1, so
    // the song heading lands on row 2, in the singular for a count of one.
    const struct {
        const char* name;
        FolderNode node;
        std::vector<Heading> headings;
    } cases[] = {
        {"both", tree({deep}), {{0, text("Folders"), 2}, {2, text("Song"), 1}}},
        {"one folder", folder(QString(), {folder(QStringLiteral("A"), {}, {deep})}, {}), {{0, text("Folder"), 1}}},
        {"songs only", folder(QString(), {}, {top, deep}), {{0, text("Songs"), 2}}},
        {"empty", folder(QString(), {}, {}), {}},
    };
    FolderRowsDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, 44);
    for (const auto& c : cases) {
        FolderPage page(c.node, true, {}, context());
        std::vector<Heading> found;
        for (int row = 0; row < page.model()->rowCount(); ++row) {
            const QModelIndex index = page.model()->index(row);
            const QVariant title = index.data(FolderRowsModel::sectionTitleRole);
            if (title.isValid())
                found.push_back({row, title.toString(), index.data(FolderRowsModel::sectionCountRole).toInt()});
            // A headed row is taller by its heading; the others keep their height.
            const int expected = title.isValid() ? FolderRowsDelegate::headingHeight : 0;
            // Row 0 is measured against row 1 and later rows against row 0. The heights are
            // compared only if the other row has no heading and is of the same kind, so the
            // difference is the heading alone; in "both" that is Empty against Full.
            const QModelIndex plain = page.model()->index(row == 0 ? 1 : 0);
            if (plain.isValid() && !plain.data(FolderRowsModel::sectionTitleRole).isValid()
                && plain.data(FolderRowsModel::isFolderRole) == index.data(FolderRowsModel::isFolderRole)) {
                EXPECT_EQ(delegate.sizeHint(option, index).height() - delegate.sizeHint(option, plain).height(), expected) << c.name;
            }
        }
        // Stops the test on a mismatch, since the loop below indexes both lists by the same place.
        ASSERT_EQ(found.size(), c.headings.size()) << c.name;
        for (std::size_t place = 0; place < found.size(); ++place) {
            EXPECT_EQ(found[place].row, c.headings[place].row) << c.name;
            EXPECT_EQ(found[place].title, c.headings[place].title) << c.name;
            EXPECT_EQ(found[place].count, c.headings[place].count) << c.name;
        }
    }
}

TEST_F(FolderPageTest, FoldersOpenPagesAndSongsPlayFromTheirRow)
{
    FolderPage page(tree({deep}), true, provider({deep}), context());
    page.resize(800, 600);
    page.show();
    page.activateRow(1);
    ASSERT_EQ(pushed.size(), 1u);
    auto* opened = qobject_cast<FolderPage*>(pushed.front());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->node().path, QStringLiteral("Full"));
    EXPECT_EQ(opened->titleLabel()->text(), QStringLiteral("Full"));
    page.activateRow(2);
    // Activating a song's row plays that song alone; the play button below plays the folder's own
    // song first, then those of its subfolders.
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("play:%1:0:Top").arg(static_cast<int>(PlayActions::PlayWhen::now))});
    page.playButton()->click();
    EXPECT_EQ(actions->calls.last(), QStringLiteral("play:%1:0:Top,Deep").arg(static_cast<int>(PlayActions::PlayWhen::now)));
    // "This folder only" is offered where there are both subfolders and own songs.
    bool offersOnlyHere = false;
    // The play entries are read from the menu's first group.
    const auto menu = page.moreMenu();
    for (const auto& child : std::dynamic_pointer_cast<VeskKitCore::Menu>(menu->children.front())->children)
        offersOnlyHere = offersOnlyHere || child->title == VeskKitCore::localizedString(QStringLiteral("Play This Folder Only"), QStringLiteral("PlayerView"));
    EXPECT_TRUE(offersOnlyHere);
}

TEST_F(FolderPageTest, ABurstOfChangesRebuildsTheTreeOnceAndPagesFindTheirFolder)
{
    // Two songs where the page starts with one, so a count of 2 can only come from the provider's
    // tree.
    const SongList more{deep, makeSong(QStringLiteral("Deeper"))};
    FolderPage page(folder(QStringLiteral("Full"), {}, {deep}), false, provider(more), context());
    for (int change = 0; change < 5; ++change)
        page.refreshSoon();
    // Runs pending work without moving the clock, so a refresh that ignored the delay would show
    // up in builds.
    settle();
    EXPECT_EQ(builds.load(), 0) << "nothing before the delay";
    time.advanceSeconds(FolderPage::refreshDelay);
    settle();
    EXPECT_EQ(builds.load(), 1);
    EXPECT_EQ(page.node().directSongCount(), 2);
    // A folder gone from the tree shows empty, named as before.
    FolderPage gone(folder(QStringLiteral("Away"), {}, {deep}), false, provider(more), context());
    // Unlike refreshSoon(), refresh() needs no clock step. The provider's tree has no "Away", so
    // the page keeps its name but loses its song, and with it the play button.
    gone.refresh();
    settle();
    EXPECT_EQ(gone.node().name, QStringLiteral("Away"));
    EXPECT_EQ(gone.node().directSongCount(), 0);
    EXPECT_FALSE(gone.playButton()->isEnabled());
}

} // namespace
