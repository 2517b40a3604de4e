/*
 * Keeps one focused column and moves it between the sidebar and the panes, asking the layout for
 * widgets afresh at each step because panes come and go. focus() shows the full order: switch the
 * column, place the item, publish the songs it covers, then schedule a preview. Delayed previews
 * and type-ahead resets carry a generation number, so a newer request makes an older timer do
 * nothing. The sidebar has no previews and no type-ahead.
 */
#include "Tolva/Common/FocusNavigationManager.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongCollection.h"
#include "TolvaModel/Library/SearchFolding.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>

#include <algorithm>
#include <unordered_set>

namespace Tolva {

// The focus starts on the sidebar; each layout function is tested before use and may be empty.
FocusNavigationManager::FocusNavigationManager(Layout layout) : layout_(std::move(layout)) {}

FocusNavigationManager* FocusNavigationManager::of(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto* host = dynamic_cast<FocusNavigationHost*>(widget))
            return &host->focusManager();
    return nullptr;
}

QWidget* FocusNavigationManager::columnWidget(const FocusColumn& column) const
{
    if (column.isSidebar())
        return layout_.sidebar ? layout_.sidebar() : nullptr;
    const int count = layout_.paneCount ? layout_.paneCount() : 0;
    return *column.pane >= 0 && *column.pane < count && layout_.pane ? layout_.pane(*column.pane) : nullptr;
}

FocusNavigable* FocusNavigationManager::focusTarget(const FocusColumn& column) const
{
    return dynamic_cast<FocusNavigable*>(columnWidget(column));
}

// Can change the focused column, unlike focusTarget: with two panes left, a focus on pane 3
// becomes pane 1. An empty stack leaves the index as it was and gives null.
FocusNavigable* FocusNavigationManager::currentFocusTarget()
{
    if (focused_.isSidebar())
        return focusTarget(focused_);
    const int count = layout_.paneCount ? layout_.paneCount() : 0;
    if (count == 0)
        return nullptr;
    // Panes were closed: the last one stands in.
    if (*focused_.pane > count - 1)
        focused_ = FocusColumn::paneAt(count - 1);
    return focusTarget(focused_);
}

std::vector<FocusColumn> FocusNavigationManager::columns() const
{
    std::vector<FocusColumn> all{FocusColumn::sidebar()};
    const int count = layout_.paneCount ? layout_.paneCount() : 0;
    for (int i = 0; i < count; ++i)
        all.push_back(FocusColumn::paneAt(i));
    return all;
}

void FocusNavigationManager::setFocusedColumn(const FocusColumn& column)
{
    if (column == focused_)
        return;
    if (FocusNavigable* previous = focusTarget(focused_))
        previous->setFocusColumnActive(false);
    focused_ = column;
    if (FocusNavigable* next = focusTarget(column)) {
        // Taken before activation, since activating may move the keyboard and its holder could not
        // be found afterwards.
        QWidget* held = QApplication::focusWidget();
        next->setFocusColumnActive(true);
        // A control of the column that took the keyboard itself (a search field, a header button
        // clicked) keeps it: the column's list takes it only from elsewhere.
        const QWidget* view = columnWidget(column);
        if (held && view && view->isAncestorOf(held) && QApplication::focusWidget() != held)
            held->setFocus(Qt::OtherFocusReason);
    }
}

void FocusNavigationManager::setSelectedSongs(const SongList& songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (songs == selectedSongs_) // the same objects in the same order
        return;
    // Stored before the call, so a listener that reads selectedSongs() gets the new list.
    selectedSongs_ = songs;
    if (layout_.selectedSongsChanged)
        layout_.selectedSongsChanged(selectedSongs_);
}

SongList FocusNavigationManager::focusedSongs()
{
    FocusNavigable* target = currentFocusTarget();
    if (!target)
        return {};
    SongList songs;
    std::unordered_set<const Song*> taken;
    // Songs are told apart by object and keep their first place: song A followed by an album with
    // A and B gives A, B. Null songs are skipped.
    const auto take = [&](const SongPtr& song) {
        if (song && taken.insert(song.get()).second)
            songs.push_back(song);
    };
    for (const MediaEntityPtr& entity : target->focusedEntities()) {
        if (const auto song = std::dynamic_pointer_cast<Song>(entity))
            take(song);
        else if (const auto* collection = dynamic_cast<const SongCollection*>(entity.get()))
            for (const SongPtr& song : collection->songs())
                take(song);
    }
    return songs;
}

void FocusNavigationManager::focus(const FocusColumn& column)
{
    QWidget* widget = columnWidget(column);
    // A pane must be navigable to take the focus, while for the sidebar a widget is enough.
    if (!widget || (!column.isSidebar() && !focusTarget(column)))
        return;
    setFocusedColumn(column);
    if (FocusNavigable* target = focusTarget(column)) {
        // The item the column already has in focus wins; the first focusable one is used when
        // there is none.
        std::optional<FocusPath> path = target->focusedIndexPath();
        if (!path)
            path = target->firstFocusableIndexPath();
        if (path)
            target->requestFocusAt(*path, true);
    }
    // An explicit move gives the keyboard to the column's widget, even where setFocusedColumn has
    // just left it with a control inside.
    widget->setFocus(Qt::OtherFocusReason);
    setSelectedSongs(focusedSongs());
    schedulePreview();
}

void FocusNavigationManager::moveFocusHorizontally(int by)
{
    const std::vector<FocusColumn> all = columns();
    const auto at = std::find(all.begin(), all.end(), focused_);
    // The focused pane was closed, so the focus returns to the sidebar.
    if (at == all.end()) {
        focus(FocusColumn::sidebar());
        return;
    }
    // The sidebar is entry 0 and pane n is entry n + 1. With two panes, a step right from pane 0
    // goes from entry 1 to 2, which is pane 1; another gives 3, outside the list, and is ignored.
    const auto next = (at - all.begin()) + by;
    if (next >= 0 && next < std::ptrdiff_t(all.size()))
        focus(all[std::size_t(next)]);
}

void FocusNavigationManager::stepFocus(int by)
{
    if (focused_.isSidebar())
        return;
    FocusNavigable* target = currentFocusTarget();
    if (!target)
        return;
    const std::optional<FocusPath> path = target->indexPathSteppingFrom(target->focusedIndexPath(), by);
    if (!path)
        return;
    if (inspectorFocused_) {
        // The keyboard stays in the inspector while the song it edits changes.
        target->requestFocusAt(*path, true);
        setSelectedSongs(focusedSongs());
        schedulePreview();
        return;
    }
    requestFocus(*path, true);
}

void FocusNavigationManager::requestFocus(const FocusPath& path, bool animated)
{
    FocusNavigable* target = currentFocusTarget();
    if (!target)
        return;
    target->requestFocusAt(path, animated);
    setSelectedSongs(focusedSongs());
    schedulePreview();
}

void FocusNavigationManager::focusDidEnterPane(int index)
{
    setFocusedColumn(FocusColumn::paneAt(index));
    setSelectedSongs(focusedSongs());
    schedulePreview();
}

void FocusNavigationManager::focusDidEnterSidebar()
{
    setFocusedColumn(FocusColumn::sidebar());
    setSelectedSongs(focusedSongs());
}

void FocusNavigationManager::focusPaneAfterClick(int index)
{
    const FocusColumn column = FocusColumn::paneAt(index);
    FocusNavigable* target = focusTarget(column);
    if (!target)
        return;
    setFocusedColumn(column);
    // The click opened what the item opens: the preview is not repeated for it.
    if (const std::optional<FocusPath> path = target->focusedIndexPath())
        rememberPreviewed(columnWidget(column), *path);
    setSelectedSongs(focusedSongs());
    // The path was recorded above before this call, so the timer finds it already seen and opens
    // nothing.
    schedulePreview();
}

void FocusNavigationManager::itemOpened(const QWidget* from)
{
    const int count = layout_.paneCount ? layout_.paneCount() : 0;
    for (int i = 0; i < count; ++i) {
        QWidget* column = layout_.pane ? layout_.pane(i) : nullptr;
        // A widget counts for the pane it is or lies within; the first such pane ends the search,
        // even when it has no focused item.
        if (!column || !from || (column != from && !column->isAncestorOf(from)))
            continue;
        if (const FocusNavigable* target = focusTarget(FocusColumn::paneAt(i)))
            if (const std::optional<FocusPath> path = target->focusedIndexPath())
                rememberPreviewed(column, *path);
        return;
    }
}

void FocusNavigationManager::schedulePreview()
{
    if (focused_.isSidebar())
        return;
    // Three moves within 0.12 s make generations 1, 2 and 3; the first two timers find the counter
    // at 3 and do nothing.
    const std::uint64_t generation = ++previewGeneration_;
    // The manager holds the lasting reference to self_, so once it is destroyed the lock fails and
    // the timer does not touch it.
    std::weak_ptr<FocusNavigationManager*> weak = self_;
    VeskKitCore::delay(previewDelay, [weak, generation] {
        if (const auto self = weak.lock(); self && (*self)->previewGeneration_ == generation)
            (*self)->runPreview();
    });
}

void FocusNavigationManager::runPreview()
{
    if (focused_.isSidebar())
        return;
    FocusNavigable* target = currentFocusTarget();
    const std::optional<FocusPath> path = target ? target->focusedIndexPath() : std::nullopt;
    if (!path)
        return;
    QWidget* column = columnWidget(focused_);
    if (lastPreviewed(column) == path)
        return;
    rememberPreviewed(column, *path);
    // The origin must be set before the preview, whose push starts from it.
    if (layout_.setPushOrigin)
        layout_.setPushOrigin(*focused_.pane);
    target->previewFocusedItem();
}

std::optional<FocusPath> FocusNavigationManager::lastPreviewed(const QWidget* column)
{
    // Entries of screens that are gone, or no longer columns of the stack shown, are dropped first.
    const int count = layout_.paneCount ? layout_.paneCount() : 0;
    std::vector<QWidget*> live;
    for (int i = 0; i < count; ++i)
        live.push_back(layout_.pane ? layout_.pane(i) : nullptr);
    std::erase_if(previewed_, [&live](const auto& entry) {
        return entry.first.isNull() || std::find(live.begin(), live.end(), entry.first.data()) == live.end();
    });
    for (const auto& [screen, path] : previewed_)
        if (screen == column)
            return path;
    return std::nullopt;
}

void FocusNavigationManager::rememberPreviewed(QWidget* column, const FocusPath& path)
{
    for (auto& entry : previewed_)
        if (entry.first == column) {
            entry.second = path;
            return;
        }
    previewed_.emplace_back(column, path);
}

bool FocusNavigationManager::handleTypeAhead(const QString& text)
{
    if (focused_.isSidebar())
        return false;
    FocusNavigable* target = currentFocusTarget();
    if (!target)
        return false;
    const QString folded = foldedForSearch(text);
    // False leaves the key to the caller. The empty test guards front(), and just the first
    // character has to be a letter or digit.
    if (folded.isEmpty() || !QChar::isLetterOrNumber(folded.toUcs4().front()))
        return false;
    std::optional<FocusPath> after;
    // Typing b then e makes be and searches with no starting point; b typed twice keeps the buffer
    // at b and searches on from the focused item.
    if (!buffer_.isEmpty() && buffer_ != folded) {
        buffer_ += folded;
    } else if (!buffer_.isEmpty()) {
        after = target->focusedIndexPath(); // the same letter again: the next item with it
    } else {
        buffer_ = folded;
        if (folded.size() == 1 || folded.toUcs4().size() == 1)
            after = target->focusedIndexPath();
    }
    // Each accepted key outdates the earlier timers, so the buffer is emptied 2.5 s after the last
    // key, not the first.
    const std::uint64_t generation = ++resetGeneration_;
    std::weak_ptr<FocusNavigationManager*> weak = self_;
    VeskKitCore::delay(typeAheadResetDelay, [weak, generation] {
        if (const auto self = weak.lock(); self && (*self)->resetGeneration_ == generation)
            (*self)->buffer_.clear();
    });
    if (const std::optional<FocusPath> found = target->indexPathForTypeAheadMatching(buffer_, after))
        requestFocus(*found, false);
    // The key counts as handled even when no item matches.
    return true;
}

// Sets the flag on each navigable pane outright, whatever it was before; the sidebar is not
// touched.
void FocusNavigationManager::refreshColumnActiveStates()
{
    const int count = layout_.paneCount ? layout_.paneCount() : 0;
    for (int i = 0; i < count; ++i)
        if (FocusNavigable* target = focusTarget(FocusColumn::paneAt(i)))
            target->setFocusColumnActive(focused_ == FocusColumn::paneAt(i));
}

void FocusNavigationManager::setInspectorFocused(bool focused)
{
    if (focused == inspectorFocused_)
        return;
    inspectorFocused_ = focused;
    // The focused column stays the same and just loses its active state while the inspector has
    // the keyboard.
    if (FocusNavigable* target = focusTarget(focused_))
        target->setFocusColumnActive(!focused);
}

} // namespace Tolva
