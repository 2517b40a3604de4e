/*
 * Couples the song list with a search field and narrows the list to the words typed. A text change
 * goes to search(), which waits for a pause, and then to applyQuery(), which gives the base pane a
 * narrowing function to run over the content it reads. When that content is installed, the first
 * result of a new query becomes the current row. query_ holds the text as typed and applied_ the
 * trimmed text the list was last narrowed by, while searchToken_ marks the newest change. Key
 * presses in the field and the list pass through eventFilter() first.
 */
#include "Tolva/Browse/Lists/SongsPane.h"

#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/Search/SearchSongGroups.h"
#include "Tolva/Browse/Search/SongWordSearch.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibrarySearch.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace Tolva {

SongsPane::SongsPane(WindowServices services, QWidget* parent)
    : LibraryListPane(std::make_shared<SongsTableDataProvider>(), std::move(services), parent), searchField_(new QLineEdit(this)), groups_(std::make_shared<SearchSongGroupsCache>())
{
    searchField_->setPlaceholderText(VeskKitCore::localizedString(QStringLiteral("Search"), QStringLiteral("Library")));
    searchField_->setClearButtonEnabled(true);
    searchField_->setObjectName(QStringLiteral("songsSearchField"));
    searchField_->setMaximumWidth(280);
    setTitleAccessory(searchField_);
    list()->setObjectName(QStringLiteral("songsList"));
    list()->installEventFilter(this);
    searchField_->installEventFilter(this);

    connect(searchField_, &QLineEdit::textChanged, this, &SongsPane::search);
    // The first result of a new query is the target of Return.
    connect(this, &LibraryListPane::contentInstalled, this, [this] {
        if (!selectsFirstResult_)
            return;
        // Cleared before selecting, so content installed later for the same query leaves the
        // current row alone.
        selectsFirstResult_ = false;
        if (const int row = firstSongRow(); row >= 0)
            list()->selectionModel()->setCurrentIndex(model()->index(row), QItemSelectionModel::ClearAndSelect);
    });
}

SongsPane::~SongsPane() = default;

void SongsPane::search(const QString& query)
{
    TOLVA_ASSERT_MAIN_THREAD();
    query_ = query;
    // Each change takes a new number, so a delayed call from an earlier one finds a mismatch and
    // does nothing: typing "ab" gives 1 and then 2, and only the call holding 2 applies. Counting
    // before the blank check also drops a pending search when the field is cleared.
    const std::uint64_t token = ++searchToken_;
    if (query.trimmed().isEmpty()) {
        applyQuery();
        return;
    }
    QPointer<SongsPane> self(this);
    VeskKitCore::delay(searchDelay, [self, token] {
        if (self && token == self->searchToken_)
            self->applyQuery();
    });
}

void SongsPane::applyQuery()
{
    const QString query = query_.trimmed();
    // Compared after trimming, so adding a space at the end of "abba" causes no new narrowing.
    if (query == applied_)
        return;
    applied_ = query;
    selectsFirstResult_ = !query.isEmpty();
    // A search that finds nothing is an empty list, not an empty library.
    setShowsEmptyState(query.isEmpty());
    // The function runs off the GUI thread, so it takes the query by value and a share of the
    // cache and touches nothing of the pane.
    if (query.isEmpty())
        setNarrowing({});
    else
        setNarrowing([query, groups = groups_](Library& library, ProviderContent content) {
            return narrowed(library, std::move(content), query, *groups);
        });
}

void SongsPane::focusSearch()
{
    searchField_->setFocus(Qt::ShortcutFocusReason);
    searchField_->selectAll();
}

ProviderContent SongsPane::narrowed(Library& library, ProviderContent content, const QString& query, SearchSongGroupsCache& groups)
{
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return content;
    const QSet<QString> kept = SongWordSearch::songsHoldingEveryWord(library, words, groups);
    const auto keeps = [&kept](const QString& identifier) { return kept.contains(identifier); };
    // Content comes either as a view over identifiers, narrowed as a whole, or as loaded entities,
    // filtered one by one below.
    if (content.view) {
        content.view = content.view->narrowed(keeps);
        return content;
    }
    const auto dropped = [&keeps](const MediaEntityPtr& entity) {
        const auto* song = dynamic_cast<const Song*>(entity.get());
        return !song || !keeps(song->identifier());
    };
    content.items.erase(std::remove_if(content.items.begin(), content.items.end(), dropped), content.items.end());
    // Sections keep their own lists of entities and need the same filter. One left empty stays in
    // place, so the sections after it keep their numbers.
    for (auto& section : content.sections)
        section.erase(std::remove_if(section.begin(), section.end(), dropped), section.end());
    return content;
}

int SongsPane::firstSongRow() const
{
    // Rows for which the model gives no path are passed over; -1 means no row has one.
    for (int row = 0; row < model()->rowCount(); ++row)
        if (model()->pathOf(row))
            return row;
    return -1;
}

bool SongsPane::searchFieldKey(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The first result (or the row moved to) plays, once the newest query's results are in.
        if (applied_.isEmpty() || applied_ != query_.trimmed())
            return true;
        const QModelIndex current = list()->currentIndex();
        const int row = current.isValid() ? current.row() : firstSongRow();
        if (row >= 0)
            activateRow(row);
        return true;
    }
    case Qt::Key_Escape:
        // With nothing to clear, Escape is not consumed and goes on to the field.
        if (searchField_->text().isEmpty())
            return false;
        // Clearing emits textChanged, so search() runs and the whole list returns without the
        // delay.
        searchField_->clear();
        return true;
    case Qt::Key_Down:
        list()->setFocus(Qt::TabFocusReason);
        // A row that is already current is kept; otherwise the list would take the focus with no
        // row to move from.
        if (!list()->currentIndex().isValid())
            if (const int row = firstSongRow(); row >= 0)
                list()->selectionModel()->setCurrentIndex(model()->index(row), QItemSelectionModel::ClearAndSelect);
        return true;
    default:
        return false;
    }
}

bool SongsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != list() && watched != searchField_))
        return LibraryListPane::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // True consumes the key; false lets the field handle it, as ordinary typing needs.
    if (watched == searchField_)
        return searchFieldKey(key);
    // Reached only when no window shortcut took the key first.
    if (key->key() == Qt::Key_Space && !(key->modifiers() & ~Qt::KeypadModifier) && services().perform) {
        services().perform(MenuCommand::playPause);
        return true;
    }
    return false;
}

} // namespace Tolva
