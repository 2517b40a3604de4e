/*
 * Shows three ordered groups of library sections as one flat list and lets the user rearrange
 * them. The groups are the real state; the rows are derived from them and rebuilt after each move.
 * Dragging and Alt with Up or Down both translate a row into a group and index and end in move().
 * The screen loads the order when it is built and hands it back for saving when it is hidden, so
 * until then changes live only in the model.
 */
#include "Tolva/Settings/LibraryOrderingScreen.h"

#include "TolvaUI/Theme/Theme.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QVBoxLayout>

namespace Tolva {

namespace {

// Marks a drag as one of this list's rows; the data is the row number in decimal text.
const QString rowMimeType = QStringLiteral("application/x-tolva-section-row");
// Group 0 is shown, 1 is more and 2 is hidden. group() and groupTitle() spell out the same
// numbering.
constexpr int groupCount = 3;

} // namespace

LibraryOrderingModel::LibraryOrderingModel(LibrarySectionOrder::Groups groups, QObject* parent)
    : QAbstractListModel(parent), groups_(std::move(groups))
{
    rebuild();
}

// An index other than 0 or 1 yields the hidden group, so callers must check the range first. It is
// not const, which is why const members cast before calling it.
std::vector<LibrarySection>& LibraryOrderingModel::group(int index)
{
    return index == 0 ? groups_.shown : index == 1 ? groups_.more : groups_.hidden;
}

// Each group gives a title and then its sections, or a single placeholder when empty. Two shown
// sections, none under more and one hidden make 7 rows: title, section, section, title,
// placeholder, title, section. The reset makes views forget their current row.
void LibraryOrderingModel::rebuild()
{
    beginResetModel();
    rows_.clear();
    for (int g = 0; g < groupCount; ++g) {
        rows_.push_back({RowKind::title, g, -1});
        const int size = int(group(g).size());
        if (size == 0)
            rows_.push_back({RowKind::none, g, 0});
        for (int i = 0; i < size; ++i)
            rows_.push_back({RowKind::section, g, i});
    }
    endResetModel();
}

// Finds section rows only; titles and placeholders never match, and -1 means there is no such
// section.
int LibraryOrderingModel::rowOf(int groupIndex, int index) const
{
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].kind == RowKind::section && rows_[row].group == groupIndex && rows_[row].index == index)
            return int(row);
    return -1;
}

// `toIndex` counts positions after the section has been taken out, which matters within one group:
// moving A in [A, B, C] to 2 leaves [B, C] and then gives [B, C, A]. An index out of range is
// clamped, but a bad group or source index is refused with nothing changed.
bool LibraryOrderingModel::move(int fromGroup, int fromIndex, int toGroup, int toIndex)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (fromGroup < 0 || fromGroup >= groupCount || toGroup < 0 || toGroup >= groupCount)
        return false;
    std::vector<LibrarySection>& source = group(fromGroup);
    if (fromIndex < 0 || fromIndex >= int(source.size()))
        return false;
    // Copied out first, because erase() would leave a reference pointing at a different section.
    const LibrarySection moved = source[std::size_t(fromIndex)];
    source.erase(source.begin() + fromIndex);
    std::vector<LibrarySection>& destination = group(toGroup);
    const int at = std::clamp(toIndex, 0, int(destination.size()));
    destination.insert(destination.begin() + at, moved);
    rebuild();
    return true;
}

// Moves a section within its group, or into the neighbouring one when it runs off an end, and
// returns its new row. In a group of two, index 1 moved by 1 becomes 2, which is past the end, so
// it goes to the top of the next group. Nothing happens above the first group or below the last.
std::optional<int> LibraryOrderingModel::moveBy(int row, int delta)
{
    if (row < 0 || row >= rowCount() || rowAt(row).kind != RowKind::section || delta == 0)
        return std::nullopt;
    const auto [g, i] = std::pair{rowAt(row).group, rowAt(row).index};
    const int size = int(group(g).size());
    int toGroup = g;
    int toIndex = i + delta;
    if (toIndex < 0) {
        if (g == 0)
            return std::nullopt;
        toGroup = g - 1;
        // Entering from below means landing last, so the section travels up without jumping over
        // the group's others.
        toIndex = int(group(toGroup).size());
    } else if (toIndex >= size) {
        if (g == groupCount - 1)
            return std::nullopt;
        toGroup = g + 1;
        toIndex = 0;
    }
    move(g, i, toGroup, toIndex);
    // move() has rebuilt the rows, so the old row number no longer applies and the new one is
    // looked up.
    return rowOf(toGroup, std::clamp(toIndex, 0, int(group(toGroup).size()) - 1));
}

// Turns "insert before this row" into a group and index, counted while the dragged section is
// still in place. A row outside the list means the end of the hidden group. In the 7 rows
// described at rebuild(), row 3 is the second title and gives group 0, index 2.
std::pair<int, int> LibraryOrderingModel::dropTarget(int row) const
{
    if (row < 0 || row >= rowCount())
        return {groupCount - 1, int(groups_.hidden.size())};
    const Row& at = rows_[std::size_t(row)];
    switch (at.kind) {
    case RowKind::title:
        // Before a title: the end of the group above it; before the first title, the top of the first.
        if (at.group == 0)
            return {0, 0};
        // The cast is only there to reach group(); nothing is changed through it.
        return {at.group - 1, int(const_cast<LibraryOrderingModel*>(this)->group(at.group - 1).size())};
    case RowKind::none:
        return {at.group, 0};
    case RowKind::section:
        return {at.group, at.index};
    }
    return {0, 0};
}

QString LibraryOrderingModel::groupTitle(int group)
{
    switch (group) {
    case 0:
        return VeskKitCore::localizedString("Visible", "Localizable");
    case 1:
        return VeskKitCore::localizedString("More", "Localizable") + QStringLiteral(" (\u2022\u2022\u2022)");
    case 2:
        return VeskKitCore::localizedString("Hidden", "Library");
    default:
        return {};
    }
}

int LibraryOrderingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LibraryOrderingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& shown = rows_[std::size_t(index.row())];
    const Theme theme = Theme::current();
    switch (role) {
    case Qt::DisplayRole:
        if (shown.kind == RowKind::title)
            return groupTitle(shown.group);
        if (shown.kind == RowKind::none)
            return VeskKitCore::localizedString("None", "Localizable");
        // The section's raw value serves as the key for its translated name.
        return VeskKitCore::localizedString(rawValue(const_cast<LibraryOrderingModel*>(this)->group(shown.group)[std::size_t(shown.index)]),
                                            QStringLiteral("Library"));
    case Qt::ForegroundRole:
        return shown.kind == RowKind::section ? theme.colors.text.primary : theme.colors.text.secondary;
    case Qt::SizeHintRole:
        return QSize(-1, shown.kind == RowKind::title ? 40 : 50);
    default:
        return {};
    }
}

// Sections can be dragged but not dropped on, so drops fall between them. The invalid index stands
// for the list itself and has to accept drops for that to work. A placeholder takes drops
// directly, and titles are inert.
Qt::ItemFlags LibraryOrderingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    switch (rowAt(index.row()).kind) {
    case RowKind::section:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    case RowKind::none:
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    case RowKind::title:
        return Qt::NoItemFlags;
    }
    return Qt::NoItemFlags;
}

QStringList LibraryOrderingModel::mimeTypes() const
{
    return {rowMimeType};
}

QMimeData* LibraryOrderingModel::mimeData(const QModelIndexList& indexes) const
{
    // Returning null for a title or placeholder means no drag starts.
    if (indexes.isEmpty() || rowAt(indexes.first().row()).kind != RowKind::section)
        return nullptr;
    auto* data = new QMimeData;
    // The number is only good for the rows as they are now; dropMimeData() checks it again.
    data->setData(rowMimeType, QByteArray::number(indexes.first().row()));
    return data;
}

bool LibraryOrderingModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) const
{
    return data && action == Qt::MoveAction && data->hasFormat(rowMimeType);
}

bool LibraryOrderingModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    bool ok = false;
    const int from = data->data(rowMimeType).toInt(&ok);
    if (!ok || from < 0 || from >= rowCount() || rowAt(from).kind != RowKind::section)
        return false;
    // A drop on a row (rather than between rows) goes before it.
    const int before = row >= 0 ? row : parent.isValid() ? parent.row() : -1;
    auto [toGroup, toIndex] = dropTarget(before);
    const Row source = rowAt(from);
    // Dragging A before C in [A, B, C] gives target index 2. Since move() counts without A, it
    // becomes 1 and the result is [B, A, C].
    if (source.group == toGroup && source.index < toIndex)
        --toIndex; // the section leaves its place first
    move(source.group, source.index, toGroup, toIndex);
    // The model moved the row itself: the view must not remove the dragged one again.
    return false;
}

LibraryOrderingScreen::LibraryOrderingScreen(QWidget* parent)
    : QWidget(parent), model_(new LibraryOrderingModel(LibrarySectionOrder::current(), this)), list_(new QListView(this))
{
    setWindowTitle(VeskKitCore::localizedString("Library Sections", "Settings"));
    setObjectName(QStringLiteral("LibraryOrderingScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setModel(model_);
    list_->setAccessibleName(windowTitle());
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    list_->setFrameShape(QFrame::NoFrame);
    // The list has the focus and would handle the arrow keys itself, so the screen has to see them
    // first.
    list_->installEventFilter(this);
    setFocusProxy(list_);
}

LibraryOrderingScreen::~LibraryOrderingScreen() = default;

void LibraryOrderingScreen::saveIfChanged()
{
    LibrarySectionOrder::saveIfChanged(model_->groups());
}

// Hiding also happens on closing, so leaving the screen either way saves the order.
void LibraryOrderingScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    saveIfChanged();
}

bool LibraryOrderingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // With no current row the number is -1 and moveBy() declines. After a move the current
            // row is set again, because the reset cleared it; this lets repeated presses carry the
            // same section along.
            if (const auto row = model_->moveBy(list_->currentIndex().row(), key->key() == Qt::Key_Up ? -1 : 1))
                list_->setCurrentIndex(model_->index(*row));
            // Taken even when nothing could move, so the list does not act on the key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Tolva
