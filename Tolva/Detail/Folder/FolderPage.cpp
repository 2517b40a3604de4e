/*
 * Builds and runs the page for one folder: a title bar with play, shuffle and menu buttons above a
 * list of subfolders and songs. The model holds the folder node, and setNode is the one way a new
 * node gets in, so title, buttons and rows change together. Clicks, menu items and activated rows
 * read the node from the model when they fire and pass songs to the context's actions. A library
 * change asks for a delayed refresh, which rebuilds the tree on a worker and brings the matching
 * folder back to the main queue. Opening a subfolder hands a new page, with the same root provider
 * and context, to the window's push route.
 */
#include "Tolva/Detail/Folder/FolderPage.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/DetailLook.h"
#include "Tolva/Common/LibraryMenuActions.h"
#include "Tolva/Common/LibraryMenuButton.h"
#include "Tolva/Detail/Folder/FolderRowsModel.h"
#include "Tolva/Detail/RowListView.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Library/Presentation/FolderTreeBuilder.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/LibraryRowDelegate.h"
#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Tolva {

using VeskKitCore::Menu;
using VeskKitCore::MenuItem;
using Attribute = VeskKitCore::MenuElement::Attribute;

namespace {

// The key is made at the first call and then shared, so reading and writing the setting cannot
// drift apart in its name.
const VeskKitCore::Defaults::Key& hideEmptyFoldersKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("hideEmptyFolders"));
    return key;
}

} // namespace

bool FolderPage::hidesEmptyFolders()
{
    return VeskKitCore::Defaults::boolFor(hideEmptyFoldersKey());
}

void FolderPage::setHidesEmptyFolders(bool hides)
{
    VeskKitCore::Defaults::setBool(hides, hideEmptyFoldersKey());
}

// The model is given context_.artwork from the member, since the parameter has been moved from by
// then; context_ must therefore stay declared before model_. The node is set and the theme applied
// last, because both touch the widgets and delegates made above them.
FolderPage::FolderPage(FolderNode node, bool isRoot, RootProvider rootProvider, DetailContext context, QWidget* parent)
    : QWidget(parent), isRoot_(isRoot), rootProvider_(std::move(rootProvider)), context_(std::move(context)),
      model_(new FolderRowsModel(context_.artwork, this)), delegate_(new FolderRowsDelegate(this)), title_(new QLabel(this)),
      playButton_(new QToolButton(this)), shuffleButton_(new QToolButton(this)), menuButton_(new LibraryMenuButton(this)),
      list_(new RowListView(this))
{
    setObjectName(QStringLiteral("folderPage"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TypeStyles::semibold24().font());
    title_->setObjectName(QStringLiteral("folderTitle"));
    playButton_->setObjectName(QStringLiteral("folderPlay"));
    shuffleButton_->setObjectName(QStringLiteral("folderShuffle"));
    menuButton_->setObjectName(QStringLiteral("folderMore"));
    for (QToolButton* button : {playButton_, shuffleButton_}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    playButton_->setToolTip(detailText("Play", "PlayerView"));
    shuffleButton_->setToolTip(detailText("Shuffle", "PlayerView"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 8, 12, 4);
    bar->addWidget(title_, 1);
    bar->addWidget(playButton_);
    bar->addWidget(shuffleButton_);
    bar->addWidget(menuButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(list_, 1);
    setFocusProxy(list_);

    QPointer<FolderPage> self(this);
    connect(playButton_, &QToolButton::clicked, this, [this] { play(this->node().allSongs(), false); });
    connect(shuffleButton_, &QToolButton::clicked, this, [this] { play(this->node().allSongs(), true); });
    // The builder holds a guarded pointer, so a call after the page is gone gives no menu instead
    // of reaching a dead page.
    menuButton_->setMenuBuilder([self]() -> std::shared_ptr<Menu> { return self ? self->moreMenu() : nullptr; });
    connect(list_, &RowListView::rowActivated, this, &FolderPage::activateRow);
    // The button on a folder row queues the songs of the whole subtree, the one on a song row just
    // that song.
    connect(delegate_, &FolderRowsDelegate::actionButtonTapped, this, [this](const QModelIndex& index) {
        if (const FolderNode* folder = model_->folderAt(index.row()))
            context_.actions->addToQueue(folder->allSongs());
        else if (const SongPtr song = model_->songAt(index.row()))
            context_.actions->addToQueue({song});
    });
    // Below the last row indexAt gives an invalid index with row -1, for which songAt finds no
    // song, so empty space has no menu either.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const SongPtr song = model_->songAt(list_->indexAt(position).row());
        if (!song)
            return; // folders have no menu
        MenuRequest request;
        request.entity = song;
        QMenu* shown = VeskKitCore::uiMenu(*context_.menus().songMenu(request), this);
        // popup returns while the menu is still open, so the menu has to delete itself when it
        // closes.
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(list_->viewport()->mapToGlobal(position));
    });
    if (LibraryEvents* events = context_.events())
        connect(events, &LibraryEvents::changed, this, [this] { refreshSoon(); });
    setNode(std::move(node));
    themeDidChange();
}

FolderPage::~FolderPage() = default;

const FolderNode& FolderPage::node() const
{
    return model_->node();
}

// The model takes the node first, because the title and the buttons are then read back from it.
// The node comes by value, so the page's own node() can be passed in to filter the rows again
// after the hiding setting changed.
void FolderPage::setNode(FolderNode node)
{
    model_->setNode(std::move(node), hidesEmptyFolders());
    title_->setText(isRoot_ ? detailText("Folders", "Library") : model_->node().name);
    setWindowTitle(title_->text());
    updateButtons();
}

void FolderPage::updateButtons()
{
    const bool hasSongs = model_->node().totalSongCount() > 0;
    playButton_->setEnabled(hasSongs);
    shuffleButton_->setEnabled(hasSongs);
}

void FolderPage::refreshSoon()
{
    // One rebuild for a burst of changes; an idle page waits for nothing.
    if (rootProvider_)
        refreshSoon_.ask();
}

// The worker gets copies of the provider, path and name, so it does not read the page's state
// while the GUI thread may change it. The result is applied on the main queue, where the page is
// checked to be still there.
void FolderPage::refresh()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!rootProvider_)
        return;
    // Workers may finish out of order, and only the newest request may set the node. If requests 1
    // and 2 are running and 2 lands first, 1 is dropped later because the token is already 2.
    const std::uint64_t token = ++refreshToken_;
    QPointer<FolderPage> self(this);
    context_.runInBackground([self, token, provider = rootProvider_, path = node().path, name = node().name] {
        const FolderNode root = provider();
        // A folder that is gone becomes an empty one with the same name and path, so a later
        // refresh looks for the same place and fills the page again if the folder returns.
        FolderNode found = FolderTreeBuilder::nodeAtPath(path, root).value_or(FolderNode{name, path, {}, {}, true});
        VeskKitCore::onMainQueue([self, token, found = std::move(found)]() mutable {
            if (!self || token != self->refreshToken_)
                return;
            self->setNode(std::move(found));
        });
    });
}

void FolderPage::play(const SongList& songs, bool shuffled)
{
    if (!songs.empty())
        context_.actions->play(songs, PlayActions::PlayWhen::now, shuffled);
}

// Folder rows come first, so a song's place is its row less the folder rows. With 3 folder rows
// and 5 songs, row 4 is song 1, and songs 1 to 4 are played. A row outside both kinds does
// nothing.
void FolderPage::activateRow(int row)
{
    if (model_->folderAt(row)) {
        openFolder(row);
        return;
    }
    const int song = row - model_->folderRows();
    if (song >= 0 && song < model_->node().directSongCount()) {
        // The folder's own songs become the queue from the row on.
        const SongList& songs = model_->node().directSongs;
        play(SongList(songs.begin() + song, songs.end()), false);
    }
}

// Without a push route no page is made, since it has no parent and nobody would take it. The new
// page gets this page's custom theme before it is pushed.
FolderPage* FolderPage::openFolder(int row)
{
    const FolderNode* folder = model_->folderAt(row);
    if (!folder || !context_.window.routes.push)
        return nullptr;
    auto* page = new FolderPage(*folder, false, rootProvider_, context_);
    page->setCustomTheme(customTheme());
    context_.window.routes.push(page);
    return page;
}

// The items hold a guarded pointer and take their songs when chosen, so a menu left open across a
// refresh plays the folder as it is then. The const_cast is needed because choosing an item calls
// non-const methods.
std::shared_ptr<Menu> FolderPage::moreMenu() const
{
    QPointer<FolderPage> self(const_cast<FolderPage*>(this));
    const auto playing = [self](bool onlyHere, bool shuffled) {
        return [self, onlyHere, shuffled](MenuItem&) {
            if (self)
                self->play(onlyHere ? self->node().directSongs : self->node().allSongs(), shuffled);
        };
    };
    const bool hasSongs = node().totalSongCount() > 0;
    // Despite its name this list carries the disabled mark when the folder has no songs in its
    // whole subtree, and is empty otherwise.
    std::vector<Attribute> enabled;
    if (!hasSongs)
        enabled.push_back(Attribute::disabled);
    Menu::Children playItems;
    playItems.push_back(MenuItem::make(detailText("Play", "PlayerView"), menuIcon(QStringLiteral("play.fill")), playing(false, false), enabled));
    playItems.push_back(MenuItem::make(detailText("Shuffle", "PlayerView"), menuIcon(QStringLiteral("shuffle")), playing(false, true), enabled));
    // Offered only when the folder has both subfolders and songs of its own. With no subfolders
    // they would play the same as the items above, and with no own songs they would play nothing.
    if (node().subfolderCount() > 0 && node().directSongCount() > 0) {
        playItems.push_back(MenuItem::make(detailText("Play This Folder Only", "PlayerView"), menuIcon(QStringLiteral("play")), playing(true, false)));
        playItems.push_back(MenuItem::make(detailText("Shuffle This Folder Only", "PlayerView"), menuIcon(QStringLiteral("shuffle")), playing(true, true)));
    }
    const bool hides = hidesEmptyFolders();
    // The setting is flipped from its value when the menu was built, which is also what the check
    // mark shows. Setting the same node again filters the rows without rebuilding the tree.
    auto hide = MenuItem::make(detailText("Settings.HideEmptyFolders", "Settings"), {}, [self, hides](MenuItem&) {
        setHidesEmptyFolders(!hides);
        if (self)
            self->setNode(self->node());
    });
    hide->isSelected = hides;
    return Menu::make(QString(), {Menu::make(QString(), std::move(playItems), {}, {Attribute::displayInline}),
                                  Menu::make(QString(), {hide}, {}, {Attribute::displayInline})});
}

// Delegates are not widgets and so are handed the theme explicitly. The rows are painted on the
// list's viewport, which is why that is what gets updated.
void FolderPage::themeDidChange()
{
    const Theme theme = effectiveTheme();
    colourPage(this, theme);
    playButton_->setIcon(barIcon(QStringLiteral("play.fill"), theme.colors.text.primary));
    menuButton_->setColor(theme.colors.text.primary);
    shuffleButton_->setIcon(barIcon(QStringLiteral("shuffle"), theme.colors.text.primary));
    delegate_->folderDelegate()->setCustomTheme(theme);
    delegate_->songDelegate()->setCustomTheme(theme);
    list_->viewport()->update();
}

} // namespace Tolva
