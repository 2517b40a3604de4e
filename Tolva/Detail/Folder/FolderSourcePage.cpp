/*
 * Shows one folder of a connected source as a page of rows and pulls its songs into the library.
 * Reads of disk and library run in the background on copied values and come back through the main
 * queue: refresh() ends in apply(), pullFolder() in walked(). A folder's pull then passes the
 * question, where one is due, and reaches startPull(), while a single song goes straight to the
 * window's pull function. Marks on rows live in the model's state, which is copied, altered and
 * set back. A root page can open or pull folders only after apply() has given it a path.
 */
#include "Tolva/Detail/Folder/FolderSourcePage.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/DetailLogging.h"
#include "Tolva/Common/DetailLook.h"
#include "Tolva/Common/LibraryMenuButton.h"
#include "Tolva/Detail/Folder/FolderPage.h"
#include "Tolva/Detail/Folder/FolderSourceListing.h"
#include "Tolva/Detail/Folder/FolderSourceMenu.h"
#include "Tolva/Detail/Folder/FolderSourceRows.h"
#include "Tolva/Detail/RowListView.h"

#include "TolvaCore/Import/FolderPullEvents.h"
#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Import/PulledFiles.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/LibraryRowDelegate.h"
#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/MenuItem.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tolva {

using VeskKitCore::Menu;
using VeskKitCore::MenuItem;

namespace {

// Read by suppressesPullConfirmation() and set in walked() when the user asks not to be asked
// again.
const VeskKitCore::Defaults::Key& suppressKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("suppressFolderDownloadAlert"));
    return key;
}

// The library's files as of now, as a pull of the source compares them; a library that cannot be read
// holds none (and is logged).
struct LibraryFileSource {
    // Where `files` or `pulled` is set it takes the place of the library read of the same kind;
    // libraryFiles() decides this for each of the two separately.
    std::function<SongList()> files;
    std::function<QHash<QString, qint64>(const QString&)> pulled;
    std::weak_ptr<Library> library;
    QString sourceKey;

    // Copies what the worker needs out of the context while still on the GUI thread, so the
    // background work never reaches into the page. The library is held weakly and locked only for
    // the length of a read.
    LibraryFileSource(const DetailContext& context, QString key)
        : files(context.libraryFiles), pulled(context.pulledFiles), library(context.window.library), sourceKey(std::move(key))
    {
    }
};

LibraryFileIndex libraryFiles(const LibraryFileSource& source, const QString& root)
{
    const auto living = source.library.lock();
    try {
        // Three sources in order: the context's own function, the living library's records for
        // this source key, or an empty table when the library is gone.
        QHash<QString, qint64> pulled = source.pulled ? source.pulled(source.sourceKey)
            : living                                  ? living->checkedRead("pulledFiles", [&source](const LibraryDatabase& database) {
                                                            return PulledFiles::ofSource(database, source.sourceKey);
                                                        })
                                                      : QHash<QString, qint64>();
        if (source.files)
            return LibraryFileIndex(root, std::move(pulled), source.files());
        // Without a library there are no songs to compare by place, but sizes handed in by
        // `pulled` still count.
        if (!living)
            return LibraryFileIndex(root, std::move(pulled), {});
        return LibraryFileIndex(root, std::move(pulled), living->lists().fileBasedSongRecords());
    } catch (const std::exception& error) {
        qCWarning(lcDetail) << "The library's files cannot be read for a folder source:" << error.what();
        return {};
    }
}

// The folder's subscription, when the library has one; none when it cannot be read (and is logged).
std::optional<SyncRecords::Relationship> subscriptionOf(const LibraryFileSource& source)
{
    const auto living = source.library.lock();
    if (!living)
        return std::nullopt;
    try {
        return living->checkedRead("folderSubscription", [&source](const LibraryDatabase& database) {
            return SyncRecords::relationship(database, QStringLiteral("subscribe"), QStringLiteral("folder"), source.sourceKey);
        });
    } catch (const std::exception& error) {
        qCWarning(lcDetail) << "The subscription of a folder source cannot be read:" << error.what();
        return std::nullopt;
    }
}

// Keeps the order of the songs, so files are handed to the pull in the order in which the walk
// found them.
QStringList filesOf(const SongList& songs)
{
    QStringList files;
    files.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongPtr& song : songs)
        files << song->assetUrl().toLocalFile();
    return files;
}

} // namespace

bool FolderSourcePage::suppressesPullConfirmation()
{
    return VeskKitCore::Defaults::boolFor(suppressKey());
}

// Opens the source's top folder: the empty Where marks the page as root, and the node is a
// placeholder with the display name, not loaded, until the first listing arrives. `source` is
// copied rather than moved because its displayName is read in the same argument list, whose order
// of evaluation is not fixed.
FolderSourcePage::FolderSourcePage(FolderSource source, DetailContext context, QWidget* parent)
    : FolderSourcePage(source, FolderNode{source.displayName, QString(), {}, {}, false}, Where{}, std::move(context), parent)
{
}

// Both constructors end here. isRoot_ is settled once from the empty root path; it cannot be
// worked out again later, since apply() fills where_.root on a root page too.
FolderSourcePage::FolderSourcePage(FolderSource source, FolderNode node, Where where, DetailContext context, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), where_(std::move(where)), isRoot_(where_.root.isEmpty()),
      context_(std::move(context)), model_(new FolderSourceRows(context_.artwork, this)), delegate_(new FolderRowsDelegate(this)),
      title_(new QLabel(this)), status_(new QLabel(this)), menuButton_(new LibraryMenuButton(this)), list_(new RowListView(this))
{
    setObjectName(QStringLiteral("folderSourcePage"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TypeStyles::semibold24().font());
    title_->setObjectName(QStringLiteral("folderSourceTitle"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setObjectName(QStringLiteral("folderSourceStatus"));
    status_->hide();
    menuButton_->setObjectName(QStringLiteral("folderSourceMore"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 8, 12, 4);
    bar->addWidget(title_, 1);
    bar->addWidget(menuButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(20, 0, 20, 4);
    statusRow->addWidget(status_);
    layout->addLayout(statusRow);
    layout->addWidget(list_, 1);
    setFocusProxy(list_);
    // The filter lets the page see Space before the list handles the key itself; see
    // eventFilter().
    list_->installEventFilter(this);

    // Callbacks that may run later hold the page through this QPointer, which turns null when the
    // page is destroyed, instead of through a bare `this`.
    QPointer<FolderSourcePage> self(this);
    menuButton_->setMenuBuilder([self]() -> std::shared_ptr<Menu> { return self ? self->sourceMenu() : nullptr; });
    connect(list_, &RowListView::rowActivated, this, &FolderSourcePage::activateRow);
    connect(delegate_, &FolderRowsDelegate::actionButtonTapped, this, [this](const QModelIndex& index) { pullRow(index.row()); });
    // walked() asks through this function, not through the box directly, so another way of asking
    // can be put in its place without touching the pull itself.
    confirmation_ = [self](int count, std::function<void(PullChoice)> answer) {
        if (self)
            self->defaultConfirmation(count, std::move(answer));
    };
    if (LibraryEvents* events = context_.events())
        connect(events, &LibraryEvents::changed, this, [this] { refreshSoon(); });
    // On the turn after, once the pull's last file is handed on.
    if (FolderPullEvents* pulls = context_.window.folderPulls)
        connect(pulls, &FolderPullEvents::pullFinished, this, [self] {
            VeskKitCore::onMainQueue([self] {
                if (self)
                    self->pullFinished();
            });
        });
    // The node must be in the model before the lines below: the title is read back from it, and
    // refresh() takes the folder's name from it and looks at its rows to decide whether the list
    // stays usable.
    model_->setNode(std::move(node), FolderPage::hidesEmptyFolders());
    title_->setText(model_->node().name);
    setWindowTitle(title_->text());
    themeDidChange();
    refresh();
}

FolderSourcePage::~FolderSourcePage() = default;

const FolderNode& FolderSourcePage::node() const
{
    return model_->node();
}

const std::optional<QString>& FolderSourcePage::walkingPath() const
{
    return model_->state().walkingPath;
}

void FolderSourcePage::refreshSoon()
{
    // One listing for a burst of changes; an idle page waits for nothing.
    refreshSoon_.ask();
}

// Lists the folder anew, one listing at a time. A call during a running listing only sets
// needsRefresh_, and apply() starts one more at its end: five calls during one listing lead to a
// single further listing, not five.
void FolderSourcePage::refresh()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (isRefreshing_) {
        needsRefresh_ = true;
        return;
    }
    isRefreshing_ = true;
    // With no rows to show yet the list is disabled until apply() enables it again; rows already
    // there stay usable while the new listing is read.
    if (node().subfolders.empty() && node().directSongs.empty())
        list_->setEnabled(false);
    QPointer<FolderSourcePage> self(this);
    context_.runInBackground([self, source = source_, where = where_, name = node().name, files = LibraryFileSource(context_, source_.sourceKey())] {
        // The source's folder is found (and a stale bookmark renewed) off the GUI thread.
        QString root = where.root;
        QString directory = where.directory;
        // An empty root means a root page whose place on disk is still unknown: the resolved path
        // then serves as both root and directory. A subfolder's page arrives with both set and
        // skips this. If nothing resolves, `listed` stays empty and apply() reports the folder as
        // missing.
        if (root.isEmpty()) {
            root = source.resolvedPath().value_or(QString());
            directory = root;
        }
        std::optional<FolderNode> listed;
        QSet<QString> checked;
        const std::optional<SyncRecords::Relationship> subscription = where.root.isEmpty() ? subscriptionOf(files) : std::nullopt;
        if (!root.isEmpty())
            listed = FolderSourceListing::list(root, directory, name, listingDepth);
        if (listed) {
            const LibraryFileIndex inLibrary = libraryFiles(files, root);
            // Checked here and not in apply(), because holds() may have to measure files on disk.
            // The set is keyed by local file path and covers just the folder's direct songs.
            for (const SongPtr& song : listed->directSongs)
                if (inLibrary.holds(song->assetUrl().toLocalFile()))
                    checked.insert(song->assetUrl().toLocalFile());
        }
        // The lambda is mutable so that the captured listing and set can be moved on into apply();
        // without it they would be const and copied.
        VeskKitCore::onMainQueue([self, listed = std::move(listed), checked = std::move(checked), root, subscription]() mutable {
            if (self)
                self->apply(std::move(listed), std::move(checked), root, subscription);
        });
    });
}

// Takes over the result of a listing on the GUI thread. `node` is empty when the folder could not
// be found, which is a different case from a folder that was found and has no rows.
void FolderSourcePage::apply(std::optional<FolderNode> node, QSet<QString> inLibrary, QString root,
                             std::optional<SyncRecords::Relationship> subscription)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Cleared before anything else, as the refresh() at the end would otherwise see a listing
    // still running and merely set needsRefresh_ again.
    isRefreshing_ = false;
    subscription_ = std::move(subscription);
    list_->setEnabled(true);
    const bool wasMissing = missing_;
    missing_ = !node;
    if (node) {
        // From here on a root page can open subfolders and pull: openFolder() and pullFolder()
        // return at once while where_.root is empty.
        if (isRoot_) {
            where_.root = root;
            where_.directory = root;
        }
        model_->setNode(std::move(*node), FolderPage::hidesEmptyFolders());
        // Starting from the model's current state and replacing one field leaves the other fields,
        // such as a folder waiting for its walk or marked as pulling, as the model has them.
        FolderSourceRows::State state = model_->state();
        state.inLibrary = std::move(inLibrary);
        model_->setState(std::move(state));
        // The status line is cleared only when it reported the missing folder. Clearing it at each
        // refresh would also wipe the text of a walk in progress or its count of skipped songs.
        if (wasMissing)
            setStatus(QString());
    } else {
        // Reported, never shown as an empty folder; logged once, not at every library change.
        if (!wasMissing)
            qCWarning(lcDetail).noquote() << "The folder of the source" << source_.displayName << "cannot be found";
        // The parameter hides the method node(), hence `this->`. Name and path are carried over,
        // so the title still fits and a later refresh() asks for the same name.
        model_->setNode(FolderNode{this->node().name, this->node().path, {}, {}, true}, false);
        setStatus(detailText("Connections.Source.Missing", "Multipeer").arg(source_.displayName));
    }
    // The flag is lowered before the call, so that a request arriving during the new listing can
    // raise it again.
    if (needsRefresh_) {
        needsRefresh_ = false;
        refresh();
    }
}

void FolderSourcePage::setStatus(const QString& text)
{
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

// Space on the current row works like its action button. The key is swallowed even when the row
// has no button, so the list never handles a plain Space on a valid row; with a modifier held, or
// with no current row, the event passes on.
bool FolderSourcePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && list_->currentIndex().isValid()) {
            if (model_->index(list_->currentIndex().row()).data(CellRoles::hasActionButton).toBool())
                pullRow(list_->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Activating a folder opens it as a page of its own, while activating a song pulls it; a folder is
// pulled by its button, by Space or from the menu.
void FolderSourcePage::activateRow(int row)
{
    if (model_->folderAt(row))
        openFolder(row);
    else
        pullRow(row);
}

void FolderSourcePage::pullRow(int row)
{
    // A button waiting for its walk takes no second press, from the keyboard either.
    if (!LibraryRowDelegate::acceptsButtonTap(model_->index(row)))
        return;
    // Two forms of place are passed on: the directory on disk, such as "/music" and "Jazz" giving
    // "/music/Jazz", for the walk, and the node's own path, which the row marks use as their key.
    if (const FolderNode* folder = model_->folderAt(row)) {
        if (!folder->isEmpty())
            pullFolder(folder->name, where_.directory + u'/' + folder->name, folder->path);
    } else if (const SongPtr song = model_->songAt(row)) {
        pullFile(song);
    }
}

// Pushes a page for the folder in `row` and returns it. Null when the row is no folder, when the
// window has no push route, or when the source's root has not been found yet.
FolderSourcePage* FolderSourcePage::openFolder(int row)
{
    const FolderNode* folder = model_->folderAt(row);
    if (!folder || !context_.window.routes.push || where_.root.isEmpty())
        return nullptr;
    // Its rows come from this listing until its own arrives.
    FolderNode child = *folder;
    // Paths are counted from the folder a page shows. The child becomes the top of its own page,
    // so its path is emptied, and its subfolder "Live" gets the path "Live", whatever path it had
    // on this page.
    child.path.clear();
    for (FolderNode& sub : child.subfolders)
        sub.path = sub.name;
    auto* page = new FolderSourcePage(source_, std::move(child), Where{where_.root, where_.directory + u'/' + folder->name},
                                      context_, nullptr);
    // The new page has no parent to take a theme from at this point, so this page's custom theme
    // is handed over and applied before the page is pushed.
    page->setCustomTheme(customTheme());
    page->themeDidChange();
    context_.window.routes.push(page);
    return page;
}

void FolderSourcePage::pullFile(const SongPtr& song)
{
    // One file the user chose: no look through the library, no question.
    if (song && song->assetUrl().isLocalFile() && context_.window.pullFromFolderSource)
        context_.window.pullFromFolderSource({song->assetUrl().toLocalFile()}, source_.sourceKey(), false);
}

// Walks the folder in the background and hands the songs the library lacks to walked(). `path`
// names the row to mark; none means the whole folder of this page, as the menu asks for.
void FolderSourcePage::pullFolder(const QString& name, const QString& directory, const std::optional<QString>& path)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (where_.root.isEmpty())
        return;
    FolderSourceRows::State state = model_->state();
    // An empty string is a value here: it says that a walk of the whole page is running, whereas
    // an unset walkingPath says that none is.
    state.walkingPath = path.value_or(QString());
    model_->setState(std::move(state));
    setStatus(detailText("Connections.Download.Finding", "Multipeer"));
    // Tells the newest walk from older ones. If walk 1 is still running when walk 2 starts,
    // walkToken_ is 2: walk 1 comes back with 1 and its songs are dropped, walk 2 matches and goes
    // on to walked().
    const std::uint64_t token = ++walkToken_;
    QPointer<FolderSourcePage> self(this);
    // The window's panel follows the walk, which ends even when the page went meanwhile.
    const std::function<void(bool)> searching = context_.window.folderSearch;
    if (searching)
        searching(true);
    context_.runInBackground([self, token, root = where_.root, directory, name, path, searching, source = LibraryFileSource(context_, source_.sourceKey())] {
        const LibraryFileIndex files = libraryFiles(source, root);
        // A folder that is missing by now counts as one without songs: nothing is found and
        // nothing skipped, so walked() just clears the status line.
        const SongList found = FolderSourceListing::walk(root, directory, name).value_or(SongList{});
        SongList kept;
        for (const SongPtr& song : found)
            if (!files.holds(song->assetUrl().toLocalFile()))
                kept.push_back(song);
        // Songs the library already holds: with 12 found and 9 kept, 3 were skipped. walked()
        // needs the number to tell a folder with nothing new from one with no songs.
        const int skipped = static_cast<int>(found.size() - kept.size());
        VeskKitCore::onMainQueue([self, token, kept = std::move(kept), skipped, name, path, searching] {
            if (searching)
                searching(false);
            // The first walk to end clears the waiting; only the newest one's result is acted on.
            if (!self)
                return;
            FolderSourceRows::State state = self->model_->state();
            state.walkingPath.reset();
            self->model_->setState(std::move(state));
            if (token == self->walkToken_)
                self->walked(kept, skipped, name, path);
        });
    });
}

// Decides what follows a finished walk. With 0 kept and 3 skipped it says there is nothing new;
// with 0 and 0 the status goes blank; with 9 and 3 it reports the 3 and goes on to the pull.
void FolderSourcePage::walked(const SongList& kept, int skipped, const QString& name, const std::optional<QString>& path)
{
    if (kept.empty()) {
        setStatus(skipped > 0 ? detailText("Connections.Download.NothingNew", "Multipeer") : QString());
        return;
    }
    setStatus(skipped > 0 ? detailText("Connections.Download.Skipped", "Multipeer").arg(skipped) : QString());
    // A single song is pulled without a question, even if it came from a folder; so is any number
    // once the user has chosen not to be asked.
    if (kept.size() == 1 || suppressesPullConfirmation()) {
        startPull(kept, name, path);
        return;
    }
    QPointer<FolderSourcePage> self(this);
    confirmation_(static_cast<int>(kept.size()), [self, kept, name, path](PullChoice choice) {
        // The wish not to be asked again is stored before the page is checked, so it is kept even
        // if the page has gone; the pull itself needs the page.
        if (choice == PullChoice::pullAndStopAsking)
            VeskKitCore::Defaults::setBool(true, suppressKey());
        if (self && choice != PullChoice::cancel)
            self->startPull(kept, name, path);
    });
}

// Hands the files to the window and marks the folder's row as pulling. A pull of the whole page
// has no path and leaves the row marks alone.
void FolderSourcePage::startPull(const SongList& songs, const QString& name, const std::optional<QString>& path)
{
    Q_UNUSED(name);
    if (!context_.window.pullFromFolderSource)
        return;
    context_.window.pullFromFolderSource(filesOf(songs), source_.sourceKey(), true);
    if (path) {
        FolderSourceRows::State state = model_->state();
        state.pullingFolders.insert(*path);
        // A folder pulled earlier loses its finished mark, so it is not in both sets while it is
        // pulled again.
        state.pulledFolders.remove(*path);
        model_->setState(std::move(state));
    }
}

// Moves the folders marked as pulling over to the pulled ones, keeping those already there. With
// none pulling, for instance after a single-song pull, the model is left untouched.
void FolderSourcePage::pullFinished()
{
    FolderSourceRows::State state = model_->state();
    if (state.pullingFolders.isEmpty())
        return;
    state.pulledFolders.unite(state.pullingFolders);
    state.pullingFolders.clear();
    model_->setState(std::move(state));
}

// Asks without blocking: open() returns at once and `answer` is called when the box finishes. The
// box is a child of the page, so it does not outlive it.
void FolderSourcePage::defaultConfirmation(int count, std::function<void(PullChoice)> answer)
{
    auto* box = new QMessageBox(QMessageBox::Question, detailText("Connections.Download.Confirm.Title", "Multipeer").arg(count),
                                detailText("Connections.Download.Confirm.Message", "Multipeer"), QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* primary = box->addButton(detailText("Connections.Download.Confirm.Primary", "Multipeer"), QMessageBox::AcceptRole);
    QPushButton* stopAsking = box->addButton(detailText("Connections.Download.Confirm.DontAskAgain", "Multipeer"), QMessageBox::YesRole);
    QPushButton* cancel = box->addButton(detailText("Cancel", "Localizable"), QMessageBox::RejectRole);
    box->setDefaultButton(primary);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, box, [box, primary, stopAsking, answer = std::move(answer)] {
        const QAbstractButton* clicked = box->clickedButton();
        // Anything but the two named buttons counts as cancel, including Escape and closing the
        // window, which Qt maps to the escape button.
        answer(clicked == primary ? PullChoice::pull : clicked == stopAsking ? PullChoice::pullAndStopAsking : PullChoice::cancel);
    });
    box->open();
}

// Builds the menu anew from the page's present state each time the button asks for it. The method
// is const but its entries act on the page later, hence the cast and the guarded pointer.
std::shared_ptr<Menu> FolderSourcePage::sourceMenu() const
{
    QPointer<FolderSourcePage> self(const_cast<FolderSourcePage*>(this));
    std::vector<VeskKitCore::MenuElement::Attribute> attributes;
    // Downloading everything is offered but disabled while the folder is missing or has no rows,
    // which includes the time before the first listing.
    if (missing_ || node().isEmpty() || (node().subfolders.empty() && node().directSongs.empty()))
        attributes.push_back(VeskKitCore::MenuElement::Attribute::disabled);
    auto all = MenuItem::make(detailText("Connections.DownloadAll", "Multipeer"), menuIcon(QStringLiteral("square.and.arrow.down")),
                              [self](MenuItem&) {
                                  if (self)
                                      self->pullFolder(self->node().name, self->where_.directory, std::nullopt);
                              },
                              attributes);
    // A subfolder's page gets the download entry alone; subscribing and removal concern the
    // connected folder as a whole and belong to the root page.
    if (!isRoot_)
        return Menu::make(QString(), {all});
    // Removed, the folder's page leaves its stack.
    const auto leave = [self] {
        if (self && self->context_.window.routes.pop)
            self->context_.window.routes.pop(self.data());
    };
    return Menu::make(QString(), FolderSourceMenu::connectionMenu(source_, FolderSourceMenu::nearbySyncEnabled(), subscription_, context_.window.library,
                                                                  context_.window.folderSubscriptions, {all},
                                                                  const_cast<FolderSourcePage*>(this), leave));
}

// Colours are copied into the labels, the button and both row delegates, so this must run again
// after each change of theme, as openFolder() does after setCustomTheme(). The delegates are not
// widgets, so the viewport is told to repaint the rows.
void FolderSourcePage::themeDidChange()
{
    const Theme theme = effectiveTheme();
    colourPage(this, theme);
    colourText(status_, theme.colors.text.secondary);
    menuButton_->setColor(theme.colors.text.primary);
    delegate_->folderDelegate()->setCustomTheme(theme);
    delegate_->songDelegate()->setCustomTheme(theme);
    list_->viewport()->update();
}

} // namespace Tolva
