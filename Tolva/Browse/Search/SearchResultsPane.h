#pragma once

#include "Tolva/Browse/Search/SearchResults.h"
#include "Tolva/Common/WindowServices.h"

#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Focus/FocusNavigable.h"

#include <QAbstractListModel>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QListView;

namespace Tolva {

// The results as rows: each section that has items gets a title row, then its visible rows. A title
// row of a section of more than three items shows or hides the rest when activated. GUI thread.
class BrowseArtwork;

class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The artwork of songs, albums and artists comes from `artwork` (placeholders when none).
    explicit SearchResultsModel(std::shared_ptr<ArtworkProvider> artwork, QObject* parent = nullptr);
    ~SearchResultsModel() override;

    // Makes the songs of identifiers (those still known) for rows beyond the first page.
    using SongMaker = std::function<SongList(const std::vector<QString>&)>;
    void setSongMaker(SongMaker maker) { makeSongs_ = std::move(maker); }

    void setSections(SearchResults::Sections sections);
    const SearchResults::Sections& sections() const { return sections_; }
    // The artists' subtitles, read after the results were shown.
    void setSubtitles(std::size_t section, QStringList subtitles);
    // Flips the section's expansion.
    void toggle(int section);
    // The (section, item) of a row; item −1 for a title row; none out of range.
    std::optional<std::pair<int, int>> itemOf(int row) const;
    MediaEntityPtr entityAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The first page came with the results.
    static constexpr std::size_t pageSize = SearchResults::firstSongCount;
    static_assert(SearchResults::firstAlbumCount == pageSize);
    // The song or album of a row of those sections, its page made on first need; an artist as found.
    MediaEntityPtr itemAt(std::size_t section, std::size_t item) const;
    void makePage(std::size_t section, std::size_t page) const;

    SearchResults::Sections sections_;
    SongMaker makeSongs_;
    // Per songs or albums section: the items made so far, by item, and which pages were asked for.
    mutable std::vector<std::vector<MediaEntityPtr>> made_;
    mutable std::vector<std::vector<bool>> pagesMade_;
    // Asked as rows are painted; last, so no artwork arrives once the rows are gone.
    std::unique_ptr<BrowseArtwork> artwork_;
};

// The list under the search field: the library searched a moment after typing stops, the newest
// query's results only, built off the GUI thread and handed over whole; the liked albums while the
// query is empty. A song plays, an album or artist opens its page; Return acts on the first row.
// By keyboard it is one column whose paths are (section, item), a header with a button being item −1:
// Up and Down go through the rows of every section and those headers, Up from the first hands the
// keyboard back to the search field, Return acts as a click does.
class SearchResultsPane : public QWidget, public FocusNavigable {
    Q_OBJECT
public:
    static constexpr double searchDelay = 0.2;

    explicit SearchResultsPane(WindowServices services, QWidget* parent = nullptr);

    void search(const QString& query);
    // Acts on a row: plays its song or opens its album or artist; a title row shows or hides the rest.
    void activateRow(int row);
    // Return in the search field: the first result.
    void activateFirst();

    SearchResultsModel* model() const { return model_; }
    const SearchSongGroupsCache& songGroups() const { return *groups_; }
    QListView* list() const { return list_; }

    // The path of a row, none for a header without a button; the row of a path, none when not shown.
    std::optional<FocusPath> pathOf(int row) const;
    std::optional<int> rowOf(const FocusPath& path) const;

    bool activateFocusedItem() override;
    std::optional<FocusPath> focusedIndexPath() const override;
    void requestFocusAt(const FocusPath& path, bool animated) override;
    void setFocusColumnActive(bool active) override;
    std::vector<MediaEntityPtr> focusedEntities() const override;
    std::optional<FocusPath> firstFocusableIndexPath() const override;
    std::optional<FocusPath> indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const override;
    std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const override;

Q_SIGNALS:
    // The rows changed: new results, or a section shown whole or cut back to three.
    void rowsChanged();

protected:
    // Up and Down step through the rows that take the keyboard.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(std::uint64_t token, const QString& query);
    void readGroupsAhead(std::uint64_t token);
    // The artists' subtitles of results built before the library counted its artists.
    void readSubtitlesLater(std::uint64_t token);

    WindowServices services_;
    SearchResultsModel* model_;
    QListView* list_;
    // Written on the GUI thread; workers read it to drop an overtaken search early.
    std::shared_ptr<std::atomic<std::uint64_t>> token_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    // Shared with the workers: the library's songs filed by album and artist at its current version.
    std::shared_ptr<SearchSongGroupsCache> groups_ = std::make_shared<SearchSongGroupsCache>();
};

} // namespace Tolva
