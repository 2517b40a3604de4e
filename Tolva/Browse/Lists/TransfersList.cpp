/*
 * Shows file transfers in a dialog whose rows are read again at a fixed interval while it is
 * visible. Each refresh() asks the source for the current progress, turns it into items and passes
 * them to the model, which changes its rows step by step so that the view can keep its current row
 * and scroll position. The delegate then paints name, bar and status from the model's roles.
 * showing_ ties the chain of delayed refreshes to one showing: both showing and hiding raise it,
 * which ends the chain before.
 */
#include "Tolva/Browse/Lists/TransfersList.h"

#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QDialogButtonBox>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

namespace {

// A row: the name (cut in the middle), the bar and the status line, stacked 10 points from the top and
// bottom and 20 from the sides.
class TransferRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Theme::Color colors = Theme::current().colors;
        painter->save();
        painter->fillRect(option.rect, colors.contentBackground);
        const QRect content = option.rect.adjusted(20, 10, -20, -10);
        const QFont nameFont = TypeStyles::secondaryRegular13().font();
        const QFont statusFont = TypeStyles::regular11().font();
        const int nameHeight = QFontMetrics(nameFont).height();
        const int statusHeight = QFontMetrics(statusFont).height();
        constexpr int barHeight = 4;
        constexpr int spacing = 6;
        // Centres the stack of name, bar and status. A row of 72 leaves 52 inside the margins;
        // with text heights of 16 and 14 the stack takes 16 + 4 + 14 + 12 = 46, so it starts 3
        // lower. Larger fonts make the difference negative, and the stack then starts at the top
        // margin.
        const int top = content.top() + std::max(0, (content.height() - nameHeight - barHeight - statusHeight - 2 * spacing) / 2);

        painter->setFont(nameFont);
        painter->setPen(colors.text.primary);
        const QRect nameRect(content.left(), top, content.width(), nameHeight);
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideMiddle, nameRect.width()));

        // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1 added here.
        // The QRectF of the track gives its true lower edge, so the status line below adds only
        // the spacing.
        const QRectF track(content.left(), nameRect.bottom() + 1 + spacing, content.width(), barHeight);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.separator);
        painter->drawRoundedRect(track, barHeight / 2.0, barHeight / 2.0);
        // The bar takes the fraction as reported, within its track.
        const double fraction = std::clamp(index.data(TransfersListModel::fractionRole).toDouble(), 0.0, 1.0);
        if (fraction > 0) {
            painter->setBrush(colors.tint());
            painter->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, barHeight), barHeight / 2.0,
                                     barHeight / 2.0);
        }

        painter->setFont(statusFont);
        painter->setPen(colors.text.secondary);
        painter->drawText(QRect(content.left(), int(track.bottom()) + spacing, content.width(), statusHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(TransfersListModel::statusRole).toString());
        // Selection is turned off in the list, so this frame is what marks the row with the
        // keyboard focus. The inset of 1 keeps the pen, 2 wide, inside the row.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(colors.tint(), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        }
        // Undoes the font, pen, brush and antialiasing set above, since the view uses the same
        // painter for the rows that follow.
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The same height for each row, as setUniformItemSizes() in the dialog requires.
        return {option.rect.width(), TransfersList::rowHeight};
    }
};

} // namespace

void TransfersListModel::setItems(std::vector<TransferRows::Item> items)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The four steps below depend on their order: once rows are removed and appended, both lists
    // hold the same names, and once reordered, they can be compared row by row. From a, b, c to c,
    // d, a the rows become a, c, then a, c, d, then c, d, a. File names serve as the rows'
    // identity and must be unique, which the keys of the source's hash ensure.
    TransferRows::sort(items);
    QHash<QString, qsizetype> wanted;
    wanted.reserve(qsizetype(items.size()));
    for (std::size_t row = 0; row < items.size(); ++row)
        wanted.insert(items[row].filename, qsizetype(row));
    removeRowsGoneFrom(wanted);
    appendRowsNewIn(items);
    reorderAs(items);
    announceChangedValues(items);
}

void TransfersListModel::removeRowsGoneFrom(const QHash<QString, qsizetype>& wanted)
{
    // From the end, one run of neighbouring rows at a time, so the rows before keep their numbers.
    int row = int(items_.size()) - 1;
    while (row >= 0) {
        if (wanted.contains(items_[std::size_t(row)].filename)) {
            --row;
            continue;
        }
        const int last = row;
        // Extends the run upwards while the row above is gone too. With b and c gone from a, b, c,
        // d, last is 2 and row stops at 1, so both leave in one removal.
        while (row > 0 && !wanted.contains(items_[std::size_t(row - 1)].filename))
            --row;
        beginRemoveRows({}, row, last);
        items_.erase(items_.begin() + row, items_.begin() + last + 1);
        endRemoveRows();
        --row;
    }
}

void TransfersListModel::appendRowsNewIn(const std::vector<TransferRows::Item>& items)
{
    QSet<QString> present;
    present.reserve(qsizetype(items_.size()));
    for (const TransferRows::Item& item : items_)
        present.insert(item.filename);
    // New rows keep their sorted order among themselves but go at the end; reorderAs() moves them
    // to their places. They already carry their new values, so announceChangedValues() finds
    // nothing to report for them.
    std::vector<TransferRows::Item> added;
    for (const TransferRows::Item& item : items)
        if (!present.contains(item.filename))
            added.push_back(item);
    if (added.empty())
        return;
    // The last row number is inclusive: two rows added to three are announced as 3 to 4.
    beginInsertRows({}, rowCount(), rowCount() + int(added.size()) - 1);
    items_.insert(items_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    endInsertRows();
}

void TransfersListModel::reorderAs(const std::vector<TransferRows::Item>& items)
{
    // Both now hold the same names; only their order may differ.
    const bool sameOrder = std::equal(items_.begin(), items_.end(), items.begin(), items.end(),
                                      [](const auto& a, const auto& b) { return a.filename == b.filename; });
    if (sameOrder)
        return;
    // Sent before the persistent indexes are read, because a view may create some in answer to
    // this signal to remember its place.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QHash<QString, int> newRows;
    newRows.reserve(qsizetype(items.size()));
    for (std::size_t row = 0; row < items.size(); ++row)
        newRows.insert(items[row].filename, int(row));
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // Must run while items_ is still in the old order, since the row of each index refers to that
    // order. The name found there leads to the new row.
    for (const QModelIndex& index : before)
        after.append(index.isValid() ? this->index(newRows.value(items_[std::size_t(index.row())].filename)) : QModelIndex());
    std::vector<TransferRows::Item> reordered(items_.size());
    for (TransferRows::Item& item : items_) {
        // The row is looked up before the move, which may leave the item's name empty.
        const int row = newRows.value(item.filename);
        reordered[std::size_t(row)] = std::move(item);
    }
    items_ = std::move(reordered);
    // Moves the persistent indexes to the new rows before layoutChanged tells the views to use
    // them, so the current row follows its file.
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TransfersListModel::announceChangedValues(std::vector<TransferRows::Item>& items)
{
    int firstChanged = -1;
    // Runs one step past the last row so that a run reaching the end is announced too. If rows 1
    // and 2 of three changed, step 3 counts as unchanged and reports 1 to 2. The bounds test comes
    // first in the condition, so no item is read at that step.
    for (int row = 0; row <= int(items.size()); ++row) {
        const bool changed = row < int(items.size()) && !(items_[std::size_t(row)] == items[std::size_t(row)]);
        if (changed) {
            // Stored before dataChanged is sent, so a view that reads the row in answer gets the
            // new values.
            items_[std::size_t(row)] = std::move(items[std::size_t(row)]);
            if (firstChanged < 0)
                firstChanged = row;
        } else if (firstChanged >= 0) {
            Q_EMIT dataChanged(index(firstChanged), index(row - 1));
            firstChanged = -1;
        }
    }
}

int TransfersListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant TransfersListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TransferRows::Item& item = items_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.filename;
    // The status line is painted by the delegate and is not part of the display text, so it is
    // added here for screen readers.
    case Qt::AccessibleTextRole:
        return item.filename + QStringLiteral(", ") + TransferRows::statusText(item);
    case fractionRole:
        return TransferRows::shownFraction(item);
    case statusRole:
        return TransferRows::statusText(item);
    default:
        return {};
    }
}

TransfersList::TransfersList(Source source, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), model_(new TransfersListModel(this)), list_(new QListView(this)),
      done_(new QPushButton(QStringLiteral("Done"), this))
{
    // A fixed English title, as the screen has always had.
    setWindowTitle(QStringLiteral("Transfers"));
    setObjectName(QStringLiteral("transfersList"));
    list_->setObjectName(QStringLiteral("transfersRows"));
    list_->setAccessibleName(QStringLiteral("Transfers"));
    list_->setModel(model_);
    // The view does not take ownership of its delegate; the parent given here deletes it along
    // with the list.
    list_->setItemDelegate(new TransferRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFocusPolicy(Qt::StrongFocus);
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(done_, QDialogButtonBox::AcceptRole);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(list_, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 12, 0);
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);
    resize(420, 480);
    // Fills the rows and colours before the first showing; the delayed refreshes start only in
    // showEvent().
    refresh();
    themeDidChange();
}

void TransfersList::refresh()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto files = source_ ? source_() : std::nullopt;
    // Without a source, or when it reports nothing, the model gets an empty list and removes its
    // rows.
    model_->setItems(files ? TransferRows::makeItems(*files) : std::vector<TransferRows::Item>{});
}

bool TransfersList::isRefreshing() const
{
    return refreshing_;
}

void TransfersList::scheduleRefresh(std::uint64_t showing)
{
    // The dialog may be destroyed before the delay ends, so the call holds a guarded pointer and
    // checks it first.
    QPointer<TransfersList> self(this);
    VeskKitCore::delay(refreshInterval, [self, showing] {
        // If a showing takes number 1, hiding makes it 2 and the next showing 3. A call still
        // pending for 1 then stops here, so two chains never refresh side by side.
        if (!self || self->showing_ != showing)
            return;
        self->refresh();
        self->scheduleRefresh(showing);
    });
}

void TransfersList::themeDidChange()
{
    const Theme::Color colors = Theme::current().colors;
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, colors.contentBackground);
    palette.setColor(QPalette::Window, colors.contentBackground);
    list_->setPalette(palette);
    QPalette own = this->palette();
    own.setColor(QPalette::Window, colors.contentBackground);
    own.setColor(QPalette::WindowText, colors.text.primary);
    setPalette(own);
    // The delegate reads the theme as it paints, so the visible rows need a repaint to take the
    // new colours.
    list_->viewport()->update();
}

void TransfersList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Read at once, or the rows of the previous showing would stay until the first interval has
    // passed.
    refresh();
    refreshing_ = true;
    scheduleRefresh(++showing_);
}

void TransfersList::hideEvent(QHideEvent* event)
{
    // Makes the pending refresh stale, so the source is not read again by it while the dialog is
    // hidden.
    ++showing_;
    refreshing_ = false;
    QDialog::hideEvent(event);
}

} // namespace Tolva
