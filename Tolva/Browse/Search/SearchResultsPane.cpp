/*
 * Shows search results as one flat list of headers and items, and runs the searches that fill it.
 * A query goes through search() and run() to the background, and the finished sections return to
 * the GUI thread, where the model takes them whole. The model maps rows to section items and makes
 * songs and albums a page at a time as rows ask for them. Each search raises a shared token, and
 * work that finds a newer token drops its result, so a late answer does not replace a newer one.
 */
#include "Tolva/Browse/Search/SearchResultsPane.h"

#include "Tolva/Browse/BrowseArtwork.h"
#include "Tolva/Browse/Lists/BrowseRowDelegate.h"
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SectionProviders.h"

#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/ImageRowDelegate.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryLists.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QListView>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

SearchResultsModel::SearchResultsModel(std::shared_ptr<ArtworkProvider> artwork, QObject* parent)
    : QAbstractListModel(parent), artwork_(std::make_unique<BrowseArtwork>(this, QSizeF(100, 100), std::move(artwork)))
{
}

SearchResultsModel::~SearchResultsModel() = default;

// Replaces everything at once. made_ and pagesMade_ run parallel to sections_; artists keep empty
// entries there, as their entities come ready in items.
void SearchResultsModel::setSections(SearchResults::Sections sections)
{
    beginResetModel();
    artwork_->forgetRows();
    sections_ = std::move(sections);
    made_.assign(sections_.size(), {});
    pagesMade_.assign(sections_.size(), {});
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& section = sections_[s];
        if (section.kind == LibrarySection::artists)
            continue;
        const std::size_t count = SearchResults::itemCount(section);
        made_[s].resize(count);
        // Rounds up so that a partial last page counts: were pageSize 64, 65 items would need (65
        // + 63) / 64 = 2 pages.
        pagesMade_[s].resize((count + pageSize - 1) / pageSize);
        // The first page came with the results; a song it lacks is gone.
        if (section.kind == LibrarySection::songs && !section.firstSongs.empty()) {
            // firstSongs can be shorter than the list of identifiers, so songs are matched by
            // identifier, not position; a missing one leaves a null in its own place instead of
            // shifting those after it.
            QHash<QString, SongPtr> made;
            for (const SongPtr& song : section.firstSongs)
                made.insert(song->identifier(), song);
            for (std::size_t item = 0; item < std::min(count, pageSize); ++item)
                made_[s][item] = made.value(section.songs.at(item));
            pagesMade_[s][0] = true;
        } else if (section.kind == LibrarySection::albums && !section.firstAlbums.empty()) {
            std::copy_n(section.firstAlbums.begin(), std::min(section.firstAlbums.size(), count), made_[s].begin());
            pagesMade_[s][0] = true;
        }
    }
    endResetModel();
}

// Fills one page of made_ for a songs or albums section, the last page cut at the item count. It
// is const because data() reaches it through itemAt(), and it writes only to the made entities.
void SearchResultsModel::makePage(std::size_t section, std::size_t page) const
{
    const SearchResults::Section& found = sections_[section];
    const std::size_t from = page * pageSize;
    const std::size_t to = std::min(SearchResults::itemCount(found), from + pageSize);
    if (found.kind == LibrarySection::albums) {
        const AlbumList albums = found.albums.page(from, to - from);
        std::copy(albums.begin(), albums.end(), made_[section].begin() + std::ptrdiff_t(from));
        return;
    }
    if (!makeSongs_)
        return;
    const std::vector<QString> identifiers = found.songs.slice(from, to);
    QHash<QString, SongPtr> made;
    for (const SongPtr& song : makeSongs_(identifiers))
        made.insert(song->identifier(), song);
    for (std::size_t at = from; at < to; ++at)
        made_[section][at] = made.value(identifiers[at - from]);
}

// Gives null for an item out of range or one that could not be made. Were pageSize 64, item 130
// would bring in page 2, items 128 to 191.
MediaEntityPtr SearchResultsModel::itemAt(std::size_t section, std::size_t item) const
{
    if (sections_[section].kind == LibrarySection::artists)
        return item < sections_[section].items.size() ? sections_[section].items[item] : nullptr;
    if (item >= made_[section].size())
        return nullptr;
    const std::size_t page = item / pageSize;
    if (!pagesMade_[section][page]) {
        // Marked before the page is made, so each page is tried once: songs that could not be made
        // stay null until the next setSections() and are not asked for again on every repaint.
        pagesMade_[section][page] = true;
        makePage(section, page);
    }
    return made_[section][item];
}

// Accepts subtitles only while the section still waits for them, so a second delivery changes
// nothing. It announces a data change over all rows and not a reset, so the current row stays.
void SearchResultsModel::setSubtitles(std::size_t section, QStringList subtitles)
{
    if (section >= sections_.size() || !sections_[section].subtitlesLater)
        return;
    sections_[section].subtitles = std::move(subtitles);
    sections_[section].subtitlesLater = false;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {CellRoles::subtitle});
}

// The reset drops the view's current index, which activateRow() then sets again. Pages already
// made are kept, since they are indexed by item and not by row.
void SearchResultsModel::toggle(int section)
{
    if (section < 0 || static_cast<std::size_t>(section) >= sections_.size())
        return;
    beginResetModel();
    sections_[static_cast<std::size_t>(section)].isExpanded = !sections_[static_cast<std::size_t>(section)].isExpanded;
    endResetModel();
}

// Walks the sections, taking off each one's header and visible rows. With 3, 0 and 3 visible rows,
// row 5 becomes 5 - 4 = 1 after the first section, skips the empty one and lands on {2, 0}. A
// header is item -1; a row past the end gives none.
std::optional<std::pair<int, int>> SearchResultsModel::itemOf(int row) const
{
    if (row < 0)
        return std::nullopt;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const int visible = SearchResults::visibleRows(sections_[s]);
        if (visible == 0)
            continue;
        if (row == 0)
            return std::pair{static_cast<int>(s), -1};
        if (row <= visible)
            return std::pair{static_cast<int>(s), row - 1};
        row -= visible + 1;
    }
    return std::nullopt;
}

MediaEntityPtr SearchResultsModel::entityAt(int row) const
{
    const auto item = itemOf(row);
    if (!item || item->second < 0)
        return nullptr;
    return itemAt(static_cast<std::size_t>(item->first), static_cast<std::size_t>(item->second));
}

// Must agree with itemOf(): a section with no visible rows has no header either, so 3, 0 and 3
// visible rows make 8.
int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    int rows = 0;
    for (const auto& section : sections_)
        if (const int visible = SearchResults::visibleRows(section))
            rows += visible + 1;
    return rows;
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex& index) const
{
    const auto item = itemOf(index.row());
    if (!item)
        return Qt::NoItemFlags;
    // A header with a button is reached by the keyboard too: Return shows or hides the rest.
    const bool hasButton = item->second >= 0 || SearchResults::itemCount(sections_[std::size_t(item->first)]) > 3;
    return hasButton ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

// Headers are answered from the section alone. For an item the entity is fetched for any role but
// isHeader, which may make its page on the spot.
QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    const auto item = itemOf(index.row());
    if (!item)
        return {};
    const SearchResults::Section& section = sections_[static_cast<std::size_t>(item->first)];
    if (item->second < 0) {
        switch (role) {
        case BrowseRoles::isHeader: return true;
        case Qt::DisplayRole: return SearchResults::headerTitle(section);
        case BrowseRoles::headerCount: return static_cast<int>(SearchResults::itemCount(section));
        case BrowseRoles::headerAction:
            if (SearchResults::itemCount(section) <= 3)
                return QString();
            return VeskKitCore::localizedString(section.isExpanded ? QStringLiteral("Show Less") : QStringLiteral("Show All"), QStringLiteral("Localizable"));
        default: return {};
        }
    }
    if (role == BrowseRoles::isHeader)
        return false;
    // A song that is gone keeps its row, so row numbers stay in step with the section; the row
    // shows the placeholder text and no other data.
    const MediaEntityPtr entity = entityAt(index.row());
    if (!entity)
        return role == Qt::DisplayRole ? VeskKitCore::localizedString(QStringLiteral("Empty.Results"), QStringLiteral("Library")) : QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        if (const auto* song = dynamic_cast<const Song*>(entity.get()))
            return song->title().value_or(QString());
        if (const auto* album = dynamic_cast<const Album*>(entity.get()))
            return album->title().value_or(EntityStrings::unknownAlbum());
        return entity->name().value_or(QString());
    }
    case CellRoles::subtitle:
        if (const auto* song = dynamic_cast<const Song*>(entity.get()))
            return songSubtitle(*song, false);
        if (section.kind == LibrarySection::albums)
            return SearchResults::albumSubtitle(section.albums.summaryAt(static_cast<std::size_t>(item->second)));
        // value() gives an empty string past the end, so artists' subtitles stay blank until
        // setSubtitles() brings them.
        return section.subtitles.value(item->second);
    case CellRoles::entity: return QVariant::fromValue(entity);
    case CellRoles::artwork: return artwork_->artwork(entity, index.row());
    // Counted within the section, so the striping starts over under each header.
    case CellRoles::hasAlternateBackground: return item->second % 2 == 1;
    case CellRoles::actionButtonKind:
        return static_cast<int>(section.kind == LibrarySection::songs ? CellActionButton::Kind::add : CellActionButton::Kind::play);
    default: return {};
    }
}

SearchResultsPane::SearchResultsPane(WindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), model_(new SearchResultsModel(services_.artwork, this)), list_(new QListView(this))
{
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("searchResults"));
    // The maker does not keep the library alive; once it is gone no songs come back, and rows not
    // made by then stay null.
    model_->setSongMaker([library = services_.library](const std::vector<QString>& identifiers) {
        const auto living = library.lock();
        return living ? living->lists().songsForIdentifiers(identifiers) : SongList();
    });
    list_->setModel(model_);
    auto* delegate = new BrowseRowDelegate(new ImageRowDelegate, list_);
    list_->setItemDelegate(delegate);
    connect(delegate, &BrowseRowDelegate::headerButtonClicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    list_->installEventFilter(this);
    setFocusProxy(list_);
    search(QString());
}

// Every call takes a new token, even for an empty query, and so cancels what was pending. If "a"
// takes token 5 and "ab" takes 6 before the delay ends, the callback for 5 sees 6 and does
// nothing, so only "ab" is searched.
void SearchResultsPane::search(const QString& query)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::uint64_t token = ++*token_;
    if (query.isEmpty()) {
        run(token, query);
        return;
    }
    QPointer<SearchResultsPane> self(this);
    VeskKitCore::delay(searchDelay, [self, token, query] {
        if (self && self->token_->load() == token)
            self->run(token, query);
    });
}

// Searches in the background and installs the result on the main queue. The token counter, library
// and groups are captured directly because the pane may be gone by then; self is dereferenced only
// on the GUI thread.
void SearchResultsPane::run(std::uint64_t token, const QString& query)
{
    QPointer<SearchResultsPane> self(this);
    services_.inBackground([self, token, counter = token_, query, library = services_.library, groups = groups_] {
        const auto living = library.lock();
        if (!living || counter->load() != token)
            return;
        // Built whole here; the GUI thread only takes the finished value.
        SearchResults::Sections sections = query.isEmpty() ? SearchResults::likedAlbums(*living)
                                                           : SearchResults::build(query, SearchResults::search(*living, query, groups.get()));
        VeskKitCore::onMainQueue([self, token, counter, readsAhead = query.isEmpty(), sections = std::move(sections)]() mutable {
            // Checked again, since a newer search may have begun while this one was being built.
            if (!self || counter->load() != token)
                return;
            self->model_->setSections(std::move(sections));
            const QModelIndex first = self->model_->index(1);
            if (first.isValid())
                self->list_->setCurrentIndex(first);
            Q_EMIT self->rowsChanged();
            self->readSubtitlesLater(token);
            if (readsAhead)
                self->readGroupsAhead(token);
        });
    });
}

// Waits twice, for the launch holds and for the background task, and looks at the token after
// each: once a letter is typed, that search is given the same cache and reading ahead has no more
// use.
void SearchResultsPane::readGroupsAhead(std::uint64_t token)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto living = services_.library.lock();
    if (!living)
        return;
    // The search has just opened: the songs' groups are read now, while the first letters are typed. The
    // read passes over every song, so beside a launch import it waits for the import's end, as the
    // launch's other such passes do.
    QPointer<SearchResultsPane> self(this);
    living->launchWork().afterHolds([self, token] {
        if (!self || self->token_->load() != token)
            return;
        self->services_.inBackground([token, counter = self->token_, library = self->services_.library, groups = self->groups_] {
            const auto living = library.lock();
            if (living && counter->load() == token)
                SearchResults::prepare(*living, *groups);
        });
    });
}

// Runs after setSections(), as it looks in the model for sections still waiting. The artists are
// copied into each task because the model's sections may be replaced while it runs.
void SearchResultsPane::readSubtitlesLater(std::uint64_t token)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto& sections = model_->sections();
    for (std::size_t section = 0; section < sections.size(); ++section) {
        if (!sections[section].subtitlesLater)
            continue;
        QPointer<SearchResultsPane> self(this);
        services_.inBackground([self, token, section, counter = token_, library = services_.library,
                                artists = sections[section].items] {
            const auto living = library.lock();
            if (!living || counter->load() != token)
                return;
            QStringList subtitles = SearchResults::artistSubtitles(*living, artists);
            VeskKitCore::onMainQueue([self, token, section, counter, subtitles = std::move(subtitles)]() mutable {
                // The section number is an index into this token's sections; under a newer token
                // it could mean a different section.
                if (self && counter->load() == token)
                    self->model_->setSubtitles(section, std::move(subtitles));
            });
        });
    }
}

// Serves header buttons, activated rows and activateFirst() alike. An item goes to the handler for
// its type; nothing happens when that handler is not set or the entity is null.
void SearchResultsPane::activateRow(int row)
{
    const auto item = model_->itemOf(row);
    if (!item)
        return;
    if (item->second < 0) {
        // The toggle resets the model and so clears the current index. The header's row number
        // still holds, since only rows below it appear or vanish.
        model_->toggle(item->first);
        // The toggled header keeps the keyboard where it was.
        list_->setCurrentIndex(model_->index(row));
        Q_EMIT rowsChanged();
        return;
    }
    const MediaEntityPtr entity = model_->entityAt(row);
    if (auto song = std::dynamic_pointer_cast<Song>(entity)) {
        // The queue is kept: the song plays next and is skipped to.
        if (services_.playSearchResult)
            services_.playSearchResult(song);
    } else if (auto album = std::dynamic_pointer_cast<Album>(entity)) {
        if (services_.routes.openAlbum)
            services_.routes.openAlbum(album);
    } else if (auto artist = std::dynamic_pointer_cast<Artist>(entity)) {
        if (services_.routes.openArtist)
            services_.routes.openArtist(artist);
    }
}

// Row 0 is the first section's header, so the first result is row 1. With no results, itemOf()
// gives none and nothing happens.
void SearchResultsPane::activateFirst()
{
    activateRow(1);
}

} // namespace Tolva
