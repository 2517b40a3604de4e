/*
 * Shows the home screen as a column of sections and turns clicks on their tiles into navigation,
 * playback and menus. HomePage::load() compares the library's fingerprint with the one on show,
 * has the sections built in the background and returns to the main queue, where apply() replaces
 * the section views. A HomeSectionView knows nothing of routes or playback: it emits row numbers,
 * which the page turns back into tiles through tileAt() before acting. The build token and the
 * shown fingerprint decide whether a build is started and whether its result is still wanted. Page
 * and views are used on the GUI thread.
 */
#include "Tolva/Detail/Home/HomePage.h"

#include "Tolva/Common/LibraryEmptyStateView.h"

#include "Tolva/Common/DetailLook.h"
#include "Tolva/Common/EntityTilesModel.h"
#include "Tolva/Common/LibraryMenuActions.h"
#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Detail/DetailPages.h"
#include "Tolva/Detail/Home/HomeSectionsBuilder.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Grid/GridTileDelegate.h"
#include "TolvaUI/Resources/ModuleImages.h"

#include "VeskKit/Bar/Symbols.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <cstdlib>

namespace Tolva {

namespace {

// The two fixed tiles: their glyph in white on the tint.
QImage fixedTileImage(HomeTile::Kind kind)
{
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = Theme::tintColor();
    QLinearGradient fill(0, 0, 400, 400);
    fill.setColorAt(0, tint.lighter(130));
    fill.setColorAt(1, tint.darker(120));
    painter.fillRect(image.rect(), fill);
    // Centred on the 400 pixel square: 140 on either side of a 120 pixel glyph.
    const QRect glyph(140, 140, 120, 120);
    if (kind == HomeTile::Kind::likedSongs)
        painter.drawPixmap(glyph, ModuleImages::pixmap(QStringLiteral("button-like-selected"), glyph.size(), 1.0, Qt::white));
    else
        painter.drawPixmap(glyph, VeskKit::symbolIcon(QStringLiteral("shuffle"), Qt::white, 120).pixmap(glyph.size()));
    return image;
}

// Turns a section into what the tile model takes. An albums section is read from `albums` and its
// `tiles` are ignored; for the other kind it is the reverse.
std::vector<EntityTile> tilesOf(const HomeSection& section)
{
    if (section.kind == HomeSection::Kind::albums)
        return EntityTilesModel::albumTiles(section.albums);
    std::vector<EntityTile> tiles;
    // The fixed actions have no entity whose artwork could be shown, so they bring a drawn image;
    // tiles with an entity pass a null one. One entry is added per tile, in order, which tileAt()
    // relies on to get from a row back to its tile.
    for (const HomeTile& tile : section.tiles)
        tiles.push_back({tile.entity, tile.title(), QString(), tile.entity ? QImage() : fixedTileImage(tile.kind)});
    return tiles;
}

// The title a section's full list opens under: the header sentence with its current option, or its title.
QString seeAllTitle(const HomeSection& section)
{
    // The dropdown wins over a plain title. "Albums: %1" with the option "Liked" becomes "Albums:
    // Liked"; the "%@" form is replaced in a copy, because replace() changes the string it is
    // called on and the section is const.
    if (section.dropdown)
        return section.dropdown->formatString.contains(QLatin1String("%1"))
                   ? section.dropdown->formatString.arg(section.dropdown->currentOption)
                   : QString(section.dropdown->formatString).replace(QLatin1String("%@"), section.dropdown->currentOption);
    return section.title.value_or(QString());
}

// A grid of albums pushed by a section's see-all button.
QWidget* albumsPage(const QString& title, const AlbumList& albums, const DetailContext& context)
{
    // Made without a parent, since the page is handed to the push route. Heading, model and grid
    // are children of it and go when it goes.
    auto* page = new QWidget;
    page->setWindowTitle(title);
    auto* heading = new QLabel(title, page);
    // A QLabel guesses the format by default, and a title that looks like markup would be rendered
    // as such.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(TypeStyles::semibold24().font());
    auto* model = new EntityTilesModel(context.artwork, page);
    model->setTiles(EntityTilesModel::albumTiles(albums));
    auto* grid = new QListView(page);
    grid->setObjectName(QStringLiteral("homeSeeAllGrid"));
    grid->setViewMode(QListView::IconMode);
    grid->setResizeMode(QListView::Adjust);
    grid->setMovement(QListView::Static);
    grid->setUniformItemSizes(true);
    grid->setGridSize({HomeSectionView::tileWidth, HomeSectionView::tileHeight});
    grid->setModel(model);
    grid->setItemDelegate(new AlbumGridCellDelegate(grid));
    // The routes are copied into the lambda, so the grid keeps working whatever becomes of the
    // home page that opened it. A row whose entity is no album does nothing.
    QObject::connect(grid, &QListView::activated, page, [model, routes = context.window.routes](const QModelIndex& index) {
        if (const auto album = std::dynamic_pointer_cast<Album>(model->entityAt(index.row())); album && routes.openAlbum)
            routes.openAlbum(album);
    });
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 12, 20, 0);
    layout->addWidget(heading);
    layout->addWidget(grid, 1);
    return page;
}

} // namespace

// Installed on the album strip and its viewport only, so wrapped tile sections never come through
// here. Returning true ends the event; all that is not a mainly vertical wheel goes on to the
// list.
bool HomeSectionView::eventFilter(QObject* watched, QEvent* event)
{
    // A one-row list turns a vertical wheel into sideways scrolling; the vertical wheel belongs to the
    // page around the strip, and only a sideways (or shifted) wheel moves the strip.
    if (event->type() == QEvent::Wheel && (watched == view_ || watched == view_->viewport())) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // An angle delta of (0, 120) goes to the page, while (120, 0), or (0, 120) with Shift
        // held, stays with the strip. Equal amounts both ways stay with the strip too.
        if (std::abs(delta.y()) > std::abs(delta.x()) && !(wheel->modifiers() & Qt::ShiftModifier)) {
            // Handed straight to the page's scroll bar: left to propagate, the list itself would take it.
            for (QWidget* above = parentWidget(); above; above = above->parentWidget())
                if (auto* page = qobject_cast<QAbstractScrollArea*>(above)) {
                    // The search began at the parent, so the strip's own list, itself a scroll
                    // area, is not found. sendEvent() delivers before it returns, while the wheel
                    // event still exists.
                    QCoreApplication::sendEvent(page->verticalScrollBar(), wheel);
                    break;
                }
            // Consumed even when no scroll area was found above, so a vertical wheel does not move
            // the strip sideways in that case either.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Builds header, list and connections once from the section; there is no way to change the section
// later, so the page makes new views for new content. Title, suffix, dropdown and see-all button
// are created only where the section calls for them.
HomeSectionView::HomeSectionView(HomeSection section, std::shared_ptr<ArtworkProvider> artwork, QWidget* parent)
    : QWidget(parent), section_(std::move(section)), model_(new EntityTilesModel(std::move(artwork), this)), view_(new QListView(this))
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    const QFont headerFont = TypeStyles::semibold17().font();
    if (section_.dropdown) {
        const auto [prefix, suffix] = section_.dropdown->formatParts();
        title_ = new QLabel(prefix.trimmed(), this);
        suffix_ = new QLabel(suffix.trimmed(), this);
        dropdown_ = new QToolButton(this);
        dropdown_->setObjectName(QStringLiteral("homeDropdown"));
        dropdown_->setText(section_.dropdown->currentOption);
        dropdown_->setFont(headerFont);
        dropdown_->setPopupMode(QToolButton::InstantPopup);
        dropdown_->setAutoRaise(true);
        auto* menu = new QMenu(dropdown_);
        for (int option = 0; option < section_.dropdown->options.size(); ++option) {
            QAction* action = menu->addAction(section_.dropdown->options[option]);
            action->setCheckable(true);
            // The current option is recognised by its text, so two options with the same text
            // would both be checked.
            action->setChecked(section_.dropdown->options[option] == section_.dropdown->currentOption);
            // The handler gets the option's position, not its text, and is copied into the lambda.
            // The button's text is not updated here: the handler set by HomePage::load() leads to
            // a rebuild that brings a new view.
            connect(action, &QAction::triggered, this, [handler = section_.dropdown->selectionHandler, option] {
                if (handler)
                    handler(option);
            });
        }
        dropdown_->setMenu(menu);
        header->addWidget(title_);
        header->addWidget(dropdown_);
        header->addWidget(suffix_);
    } else if (section_.title) {
        title_ = new QLabel(*section_.title, this);
        header->addWidget(title_);
    }
    // Without a dropdown there is no suffix, and without a title there is neither label, so both
    // may be null.
    for (QLabel* label : {title_, suffix_})
        if (label) {
            label->setTextFormat(Qt::PlainText);
            label->setFont(headerFont);
        }
    header->addStretch(1);
    if (section_.seeAll) {
        seeAll_ = new QToolButton(this);
        seeAll_->setObjectName(QStringLiteral("homeSeeAll"));
        seeAll_->setText(detailText("See All", "Library"));
        seeAll_->setAutoRaise(true);
        connect(seeAll_, &QToolButton::clicked, this, &HomeSectionView::seeAllRequested);
        header->addWidget(seeAll_);
    }
    model_->setTiles(tilesOf(section_));
    view_->setObjectName(section_.kind == HomeSection::Kind::albums ? QStringLiteral("homeAlbums") : QStringLiteral("homeTiles"));
    view_->setViewMode(QListView::IconMode);
    view_->setMovement(QListView::Static);
    view_->setUniformItemSizes(true);
    view_->setResizeMode(QListView::Adjust);
    view_->setGridSize({tileWidth, tileHeight});
    view_->setFrameShape(QFrame::NoFrame);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setModel(model_);
    auto* delegate = new AlbumGridCellDelegate(view_);
    view_->setItemDelegate(delegate);
    view_->viewport()->setAutoFillBackground(false);
    // The album row is one strip that scrolls sideways; tiles wrap.
    if (section_.kind == HomeSection::Kind::albums) {
        view_->setFlow(QListView::LeftToRight);
        view_->setWrapping(false);
        view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        view_->installEventFilter(this);
        // Wheel events over the tiles arrive at the viewport, not at the list, so the filter is
        // needed on both.
        view_->viewport()->installEventFilter(this);
    } else {
        view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    connect(view_, &QListView::activated, this, [this](const QModelIndex& index) { Q_EMIT tileActivated(index.row()); });
    connect(delegate, &GridTileDelegate::actionButtonTapped, this, [this](const QModelIndex& index) { Q_EMIT tilePlayTapped(index.row()); });
    // A right click, or the menu key on the current tile.
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, which is why indexAt() takes it
    // as it is and the viewport maps it to the screen. If it hits no tile, the current tile stands
    // in and the menu opens at its centre; without a current tile nothing is emitted.
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QModelIndex index = view_->indexAt(position);
        QPoint at = position;
        if (!index.isValid() && view_->currentIndex().isValid()) {
            index = view_->currentIndex();
            at = view_->visualRect(index).center();
        }
        if (index.isValid())
            Q_EMIT tileMenuRequested(index.row(), view_->viewport()->mapToGlobal(at));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 4);
    layout->setSpacing(6);
    layout->addLayout(header);
    layout->addWidget(view_);
    fitHeight();
}

// Sets the list's height from the width it has now, so it has to run again whenever the width
// changes.
void HomeSectionView::fitHeight()
{
    // The section is as tall as its tiles, so the page scrolls as one.
    const int across = std::max(1, view_->viewport()->width() / tileWidth);
    const int count = model_->rowCount();
    // Rounds up: 7 tiles at 3 across give (7 + 2) / 3 = 3 rows. `across` is at least 1, so a
    // viewport narrower than a tile does not divide by zero.
    const int rows = section_.kind == HomeSection::Kind::albums ? 1 : (count + across - 1) / across;
    // The strip reserves room for its scroll bar whether or not it is showing, so the height does
    // not jump and the bar does not cover the tiles.
    const int scrollBar = section_.kind == HomeSection::Kind::albums ? view_->horizontalScrollBar()->sizeHint().height() : 0;
    // An empty section still gets the height of one row.
    view_->setFixedHeight(std::max(1, rows) * tileHeight + scrollBar + 4);
}

void HomeSectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Changing the height here can cause another resize, but the row count depends on the width,
    // so the same width gives the same height and it settles.
    fitHeight();
}

void HomeSectionView::setTheme(const Theme& theme)
{
    // The child widgets inherit the section's palette: the labels draw with WindowText, and the
    // dropdown and see-all buttons with ButtonText, which gives them the tint.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, theme.colors.text.primary);
    colours.setColor(QPalette::ButtonText, theme.colors.tint());
    setPalette(colours);
    view_->viewport()->update();
}

// Made on first use and kept for the life of the program, so the returned reference stays valid.
// load() reads a stored 1 as true and other values as false.
const VeskKitCore::Defaults::Key& HomePage::mostPlayedCategoryKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("helloMostPlayedCategory"));
    return key;
}

const VeskKitCore::Defaults::Key& HomePage::albumsCategoryKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("helloAlbumsCategory"));
    return key;
}

// The import action is taken from context_ and not from the parameter, which has been moved from.
// The constructor leaves the column without sections; they arrive through apply().
HomePage::HomePage(std::shared_ptr<HomeLibrary> library, DetailContext context, QWidget* parent)
    : QWidget(parent), library_(std::move(library)), context_(std::move(context)), scroll_(new QScrollArea(this)),
      column_(new QWidget), columnLayout_(new QVBoxLayout(column_)),
      empty_(new LibraryEmptyStateView(
          [perform = context_.window.perform] {
              if (perform)
                  perform(MenuCommand::importMusic);
          },
          this))
{
    setObjectName(QStringLiteral("homePage"));
    setWindowTitle(HomeTexts::tabName());
    columnLayout_->setContentsMargins(0, 8, 0, 20);
    columnLayout_->setSpacing(8);
    // This stretch stays the last item of the column and pushes the sections to the top; apply()
    // counts on it being there.
    columnLayout_->addStretch(1);
    scroll_->setWidget(column_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);
    empty_->setObjectName(QStringLiteral("homeEmpty"));
    empty_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(empty_);
    layout->addWidget(scroll_, 1);

    // The connection has the page as its context, so it ends with the page.
    if (LibraryEvents* events = context_.events())
        connect(events, &LibraryEvents::changed, this, [this] { loadSoon(); });
    themeDidChange();
    load(false);
}

HomePage::~HomePage() = default;

void HomePage::loadSoon()
{
    // An import posts many changes; they make one rebuild.
    loadSoon_.ask();
}

// Does nothing while the library is as shown, unless forced. shownFingerprint_ is set by apply(),
// not here, so a second call during a running build starts another, and the token settles which
// one is shown.
void HomePage::load(bool force)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Read before the build begins: a change made during the build leaves an older fingerprint
    // with the result, so the next load() sees a difference and builds again.
    const std::uint64_t fingerprint = library_->changeFingerprint();
    if (!force && shownFingerprint_ == fingerprint)
        return;
    // Each build takes a higher number, and only the latest is applied. If builds 4 and 5 run and
    // 4 ends last, its result is dropped.
    const std::uint64_t token = ++token_;
    // The choices are read here and passed by value, so one build uses the same categories
    // throughout.
    const HomeSectionsBuilder::Categories categories{VeskKitCore::Defaults::integerFor(mostPlayedCategoryKey()) == 1,
                                                     VeskKitCore::Defaults::integerFor(albumsCategoryKey()) == 1};
    QPointer<HomePage> self(this);
    // A chosen category is stored, then the page builds again.
    auto choose = [self](int which, int option) {
        // `which` is 0 for the first key and anything else for the second; `option` is stored as 1
        // or 0.
        VeskKitCore::Defaults::setInteger(option == 1 ? 1 : 0, which == 0 ? mostPlayedCategoryKey() : albumsCategoryKey());
        // Forced, because a new category leaves the library's fingerprint as it was and a plain
        // load() would return early.
        if (self)
            self->load(true);
    };
    // The worker holds its own reference to the library source, so the build can finish after the
    // page is gone. `self` is merely carried along there and looked at on the main queue.
    context_.runInBackground([self, token, fingerprint, categories, choose, library = library_] {
        HomeSections sections = HomeSectionsBuilder(library, categories, choose).build();
        const bool empty = library->isEmpty();
        // The lambda is mutable so that the sections can be moved on into apply(); in a const one
        // they would be copied.
        VeskKitCore::onMainQueue([self, token, fingerprint, empty, sections = std::move(sections)]() mutable {
            if (self && token == self->token_)
                self->apply(std::move(sections), fingerprint, empty);
        });
    });
}

void HomePage::apply(HomeSections sections, std::uint64_t fingerprint, bool empty)
{
    shownFingerprint_ = fingerprint;
    // deleteLater() waits for the event loop, so a view in the middle of handling an event is not
    // destroyed under it. Until then the old views remain in the layout, though no longer in
    // views_.
    for (HomeSectionView* view : views_)
        view->deleteLater();
    views_.clear();
    QPointer<HomePage> self(this);
    for (HomeSection& section : sections) {
        auto* view = new HomeSectionView(std::move(section), context_.artwork, column_);
        // Capturing the bare view is enough, as the view is the sender and its connections end
        // with it. The tile is looked up when the signal comes, from the section the view owns.
        connect(view, &HomeSectionView::tileActivated, this, [this, view](int index) {
            if (const auto tile = tileAt(view->section(), index))
                activate(*tile);
        });
        connect(view, &HomeSectionView::tilePlayTapped, this, [this, view](int index) {
            if (const auto tile = tileAt(view->section(), index))
                playTile(*tile);
        });
        connect(view, &HomeSectionView::tileMenuRequested, this, [this, view](int index, const QPoint& globalPosition) {
            const auto tile = tileAt(view->section(), index);
            const auto menu = tile ? tileMenu(*tile) : nullptr;
            if (!menu)
                return;
            // The page is the parent, but closing the menu deletes it, so menus do not pile up
            // while the page lives. popup() returns at once, without a nested event loop.
            QMenu* shown = VeskKitCore::uiMenu(*menu, this);
            shown->setAttribute(Qt::WA_DeleteOnClose);
            shown->popup(globalPosition);
        });
        connect(view, &HomeSectionView::seeAllRequested, this, [this, view] {
            // The full list is asked for on the click, on the GUI thread, and not when the section
            // is built.
            if (context_.window.routes.push && view->section().seeAll)
                context_.window.routes.push(albumsPage(seeAllTitle(view->section()), view->section().seeAll(), context_));
        });
        // Goes in just before the closing stretch: with the stretch alone the count is 1 and the
        // view lands at 0, and the next one follows it.
        columnLayout_->insertWidget(columnLayout_->count() - 1, view);
        views_.push_back(view);
    }
    empty_->setVisible(empty);
    scroll_->setVisible(!empty);
    // A new section view has no theme colours of its own yet; this gives them to it.
    themeDidChange();
}

// Turns a row into a tile, or none when it is out of range. Album sections hold bare albums, so a
// tile is made around the album and the callers need no second path.
std::optional<HomeTile> HomePage::tileAt(const HomeSection& section, int index)
{
    if (index < 0)
        return std::nullopt;
    const auto place = static_cast<std::size_t>(index);
    if (section.kind == HomeSection::Kind::albums)
        return place < section.albums.size() ? std::optional<HomeTile>(HomeTile{HomeTile::Kind::album, section.albums[place]}) : std::nullopt;
    return place < section.tiles.size() ? std::optional<HomeTile>(section.tiles[place]) : std::nullopt;
}

// Opens what the tile stands for. A route or command the window did not provide is an empty
// function, and the click then does nothing.
void HomePage::activate(const HomeTile& tile)
{
    const PageRoutes& routes = context_.window.routes;
    switch (tile.kind) {
    case HomeTile::Kind::album:
        if (routes.openAlbum)
            routes.openAlbum(std::dynamic_pointer_cast<Album>(tile.entity));
        break;
    case HomeTile::Kind::artist:
        if (routes.openArtist)
            routes.openArtist(std::dynamic_pointer_cast<Artist>(tile.entity));
        break;
    case HomeTile::Kind::playlist:
        // Playlists are opened by key, not by entity. The kind alone decides the cast, so a tile
        // of kind playlist has to hold a Playlist, never null.
        if (routes.openPlaylist)
            routes.openPlaylist(WindowRequests::playlistKey(static_cast<const Playlist&>(*tile.entity)));
        break;
    case HomeTile::Kind::likedSongs:
        // The liked songs are a list made by a query, opened by its name.
        if (routes.openPlaylist)
            routes.openPlaylist(QStringLiteral("smart:") + detailText("Liked.Songs", "Library"));
        break;
    case HomeTile::Kind::shuffleLibrary:
        if (context_.window.perform)
            context_.window.perform(MenuCommand::shuffleAll);
        break;
    }
}

void HomePage::playTile(const HomeTile& tile)
{
    switch (tile.kind) {
    case HomeTile::Kind::album:
        context_.actions->playAlbum(std::dynamic_pointer_cast<Album>(tile.entity), std::nullopt);
        break;
    case HomeTile::Kind::playlist:
        context_.actions->playCollection(std::dynamic_pointer_cast<CollectionEntity>(tile.entity), std::nullopt, 0);
        break;
    case HomeTile::Kind::artist:
        context_.actions->playCollection(std::dynamic_pointer_cast<CollectionEntity>(tile.entity), false, 0);
        break;
    case HomeTile::Kind::likedSongs: {
        // Read off the GUI thread; no liked songs, nothing plays.
        QPointer<HomePage> self(this);
        // The worker asks its own reference to the library source; the page's actions are touched
        // only back on the main queue, after checking that the page still exists.
        context_.runInBackground([self, library = library_] {
            SongList liked = library->likedSongs();
            VeskKitCore::onMainQueue([self, liked = std::move(liked)] {
                if (self && !liked.empty())
                    self->context_.actions->play(liked, PlayActions::PlayWhen::now, false);
            });
        });
        break;
    }
    case HomeTile::Kind::shuffleLibrary:
        // This tile has a single action, so its play button and a click on it do the same.
        activate(tile);
        break;
    }
}

std::shared_ptr<VeskKitCore::Menu> HomePage::tileMenu(const HomeTile& tile) const
{
    // The fixed actions have no entity and so no menu; the caller takes null as a sign to show
    // nothing.
    if (!tile.entity)
        return nullptr;
    MenuRequest request;
    request.entity = tile.entity;
    return context_.menus().songMenu(request);
}

// Also called by the constructor, when there are no sections yet, and at the end of apply(), so it
// has to work with any number of views.
void HomePage::themeDidChange()
{
    const Theme theme = effectiveTheme();
    colourPage(this, theme);
    empty_->applyTheme();
    for (HomeSectionView* view : views_)
        view->setTheme(theme);
}

} // namespace Tolva
