/*
 * Loads the library's songs into all_ and shows them, or those matching the query, through the
 * model. A library notification leads to reload, which builds rows on a worker and comes back to
 * the GUI thread; typing leads through search and a delay to runSearch, which filters the same
 * way. Both roads end in apply. Two counters settle which result counts: one whose token is no
 * longer the newest is dropped. Key presses in the table and the field pass through eventFilter
 * first.
 */
#include "Tolva/Window/SongsPane.h"

#include "Tolva/Window/SongsModel.h"

#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

SongsPane::SongsPane(std::weak_ptr<Library> library, Actions actions, QWidget* parent)
    : QWidget(parent), library_(std::move(library)), actions_(std::move(actions)), model_(new SongsModel(this)),
      table_(new QTableView(this)), searchField_(new QLineEdit(this))
{
    // Must be settled before the reload at the end of the constructor, since calling an empty
    // std::function throws.
    if (!actions_.inBackground)
        actions_.inBackground = &VeskKitCore::inBackground;
    searchField_->setPlaceholderText(VeskKitCore::localizedString(QStringLiteral("Search"), QStringLiteral("Library")));
    searchField_->setClearButtonEnabled(true);
    searchField_->setObjectName(QStringLiteral("songsSearchField"));
    // Has to come before the selectionChanged connection below: setModel gives the table a new
    // selection model, and a connection to an earlier one would hear nothing.
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setObjectName(QStringLiteral("songsTable"));
    table_->installEventFilter(this);
    searchField_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(searchField_);
    layout->addWidget(table_, 1);

    connect(table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { playRow(index.row()); });
    connect(searchField_, &QLineEdit::textChanged, this, &SongsPane::search);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SongsPane::reportSelection);
    // A reset empties the selection without a selectionChanged signal.
    connect(model_, &QAbstractItemModel::modelReset, this, &SongsPane::reportSelection);

    // Every change of the library reads the songs again, on the GUI thread's next turn.
    QPointer<SongsPane> self(this);
    // The observer only posts to the main queue, so the pane is looked at, and reload's thread
    // check met, on the GUI thread.
    libraryObservation_ = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        LibraryNotifications::didUpdate(), nullptr, [self](const VeskKitCore::Notification&) {
            VeskKitCore::onMainQueue([self] {
                if (self)
                    self->reload();
            });
        });
    reload();
}

SongsPane::~SongsPane() = default;

void SongsPane::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Loads can finish out of order: if load 2 starts while load 1 still runs and load 1 ends
    // last, its token 1 no longer equals 2 and its rows are dropped.
    const std::uint64_t token = ++loadToken_;
    QPointer<SongsPane> self(this);
    actions_.inBackground([self, token, library = library_] {
        // The weak pointer lets the library go away before the worker starts; once locked, it
        // stays alive while its songs are read.
        const auto living = library.lock();
        if (!living)
            return;
        SongRowList rows = SongRows::build(living->songs());
        VeskKitCore::onMainQueue([self, token, rows = std::move(rows)] {
            if (!self || token != self->loadToken_)
                return;
            // Replaced before anything is shown, since runSearch copies all_. The new search token
            // taken below also retires a delayed or running search over the old rows.
            self->all_ = rows;
            // What is shown follows the query typed meanwhile, searched at once.
            if (self->query_.trimmed().isEmpty())
                self->apply(rows);
            else
                self->runSearch(++*self->searchToken_);
        });
    });
}

void SongsPane::search(const QString& query)
{
    TOLVA_ASSERT_MAIN_THREAD();
    query_ = query;
    // Raised for an empty query too, so a search still under way can't overwrite the full list
    // shown below.
    const std::uint64_t token = ++*searchToken_;
    if (query.trimmed().isEmpty()) {
        // Null until the first load is in, which the model shows as no rows.
        apply(all_);
        return;
    }
    QPointer<SongsPane> self(this);
    // Each keystroke starts its own delay and only the last survives: typing "a" then "ab" quickly
    // gives tokens 1 and 2, and the first delay finds 2 and does nothing.
    VeskKitCore::delay(searchDelay, [self, token] {
        if (self && token == self->searchToken_->load())
            self->runSearch(token);
    });
}

void SongsPane::focusSearch()
{
    searchField_->setFocus(Qt::ShortcutFocusReason);
    searchField_->selectAll();
}

void SongsPane::runSearch(std::uint64_t token)
{
    QPointer<SongsPane> self(this);
    // The worker gets copies of the list pointer and query, so a later reload or keystroke doesn't
    // change what it reads. The counter is shared ownership and outlives the pane if need be.
    actions_.inBackground([self, token, counter = searchToken_, rows = all_, query = query_] {
        if (counter->load() != token)
            return;
        SongRowList found = SongRows::filter(rows, query);
        VeskKitCore::onMainQueue([self, token, counter, found = std::move(found)] {
            // Checked again, because the query may have changed while the filter ran.
            if (self && counter->load() == token)
                self->apply(found);
        });
    });
}

void SongsPane::apply(const SongRowList& rows)
{
    // The reset reports an empty selection through reportSelection; selecting row 0 afterwards
    // reports the first result.
    model_->setRows(rows);
    if (model_->rowCount() > 0 && !query_.trimmed().isEmpty())
        table_->selectRow(0); // Return plays the first result
}

void SongsPane::reportSelection()
{
    if (!actions_.selectSongs)
        return;
    SongList selected;
    // A copy of the shared pointer keeps this list alive even if the model gets new rows during
    // the loop.
    const SongRowList rows = model_->rows();
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        if (static_cast<std::size_t>(index.row()) < rows->size())
            selected.push_back((*rows)[static_cast<std::size_t>(index.row())].song);
    actions_.selectSongs(selected);
}

void SongsPane::playRow(int row)
{
    // The whole shown list is played from the chosen row, not that song alone: the third of three
    // search results gives three songs and start 2. A row of -1, from an invalid index, plays
    // nothing.
    const SongList songs = model_->songs();
    if (row < 0 || static_cast<std::size_t>(row) >= songs.size() || !actions_.play)
        return;
    actions_.play(songs, static_cast<std::size_t>(row));
}

bool SongsPane::searchFieldKey(QKeyEvent* key)
{
    // True means the key is used up here; false lets the field handle it.
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The first result (or the row moved to) plays, once the newest query's results are in.
        if (model_->rowCount() > 0 && !query_.trimmed().isEmpty())
            playRow(std::max(table_->currentIndex().row(), 0));
        return true;
    case Qt::Key_Escape:
        // With nothing to clear, Escape is passed on. Otherwise clear() emits textChanged, and
        // search brings back every row at once.
        if (searchField_->text().isEmpty())
            return false;
        searchField_->clear();
        return true;
    case Qt::Key_Down:
        table_->setFocus(Qt::TabFocusReason);
        // A row that is already current is kept, so going back to the list doesn't lose the place.
        if (!table_->currentIndex().isValid() && model_->rowCount() > 0)
            table_->selectRow(0);
        return true;
    default:
        return false;
    }
}

bool SongsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != table_ && watched != searchField_))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == searchField_)
        return searchFieldKey(key);
    // Keys with modifiers are left to the table, except that the keypad's Enter carries
    // KeypadModifier and must still count as Enter. The search field was dealt with above, so this
    // doesn't apply to it.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        playRow(table_->currentIndex().row());
        return true;
    }
    // Reached only when no window shortcut took the key first.
    if (key->key() == Qt::Key_Space && actions_.perform) {
        // Taken from the table, which would otherwise use Space for its own selection or keyboard
        // search.
        actions_.perform(QStringLiteral("playPause"));
        return true;
    }
    return false;
}

} // namespace Tolva
