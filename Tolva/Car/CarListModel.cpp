/*
 * Turns a template's sections into one run of entry numbers. rebuild() records a span for each
 * section with the entry it starts at, and locate() and entryOf() translate between entries and
 * section and row pairs from those spans. rowAt() and data() then go back to the section for the
 * row itself. The spans describe the sections as they were at the last rebuild, so a change of the
 * sections resets the model around a new one.
 */
#include "Tolva/Car/CarListModel.h"

#include "Tolva/Car/CarRowPainter.h"
#include "Tolva/Car/CarTemplates.h"

#include <algorithm>

namespace Tolva::Car {

void CarListModel::setListTemplate(std::shared_ptr<CarListTemplate> list)
{
    beginResetModel();
    // The old template may be held elsewhere and live on; still connected, its changes would reset
    // a model that no longer shows it.
    disconnect(sectionsChanged_);
    list_ = std::move(list);
    if (list_)
        sectionsChanged_ = connect(list_.get(), &CarListTemplate::sectionsChanged, this, [this] {
            beginResetModel();
            rebuild();
            endResetModel();
        });
    rebuild();
    endResetModel();
}

void CarListModel::rebuild()
{
    spans_.clear();
    total_ = 0;
    uniform_ = true;
    if (!list_)
        return;
    for (const auto& section : list_->sections()) {
        const bool header = !section->header().isEmpty();
        // Example: a section with a header and 3 rows, then one without a header and with 2 rows,
        // give spans starting at 0 and 4 and a total of 6.
        spans_.push_back({total_, header, section->count()});
        total_ += section->count() + (header ? 1 : 0);
        uniform_ = uniform_ && !header;
        // One header or one odd height settles the answer, so the loop stops there. Only rows
        // already made are looked at, so this makes none.
        for (int row = 0; row < section->count() && uniform_; ++row)
            if (CarRowPainter::height(section->madeRowAt(row)) != CarRowPainter::rowHeight)
                uniform_ = false;
    }
}

int CarListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : total_; }

std::pair<int, int> CarListModel::locate(int entry) const
{
    // Finds the first span that starts after the entry; the one before it holds the entry. An
    // empty section without a header starts at the same entry as the next section, and taking the
    // last of equal starts passes over it.
    auto found = std::upper_bound(spans_.begin(), spans_.end(), entry,
                                  [](int value, const Span& span) { return value < span.first; });
    if (found == spans_.begin())
        return {-1, -1};
    const int section = int(found - spans_.begin()) - 1;
    const Span& span = spans_[std::size_t(section)];
    // With a header at entry 4, entry 4 gives -1 (the header itself) and entry 5 gives row 0.
    const int offset = entry - span.first - (span.header ? 1 : 0);
    return {section, offset};
}

bool CarListModel::isHeader(int entry) const { return entry >= 0 && entry < total_ && locate(entry).second < 0; }

int CarListModel::entryOf(int section, int row) const
{
    if (section < 0 || section >= int(spans_.size()) || row < 0 || row >= spans_[std::size_t(section)].count)
        return -1;
    const Span& span = spans_[std::size_t(section)];
    return span.first + (span.header ? 1 : 0) + row;
}

CarRow* CarListModel::rowAt(int entry) const
{
    if (!list_ || entry < 0 || entry >= total_)
        return nullptr;
    const auto [section, row] = locate(entry);
    return row < 0 ? nullptr : list_->sections()[std::size_t(section)]->rowAt(row);
}

QVariant CarListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !list_ || index.row() >= total_)
        return {};
    const auto [section, row] = locate(index.row());
    CarListSection& part = *list_->sections()[std::size_t(section)];
    if (role == HeightRole) {
        if (row < 0)
            return CarRowPainter::headerHeight;
        return CarRowPainter::height(part.madeRowAt(row));
    }
    if (role == HeaderRole)
        return row < 0 ? part.header() : QVariant();
    if (row < 0)
        return role == Qt::DisplayRole ? QVariant(part.header()) : QVariant();
    // Any role but height and header makes the row here, even one that is then answered with
    // nothing.
    CarRow* made = part.rowAt(row);
    switch (role) {
    case RowRole:
        return QVariant::fromValue(static_cast<QObject*>(made));
    case Qt::DisplayRole:
        if (auto* item = qobject_cast<CarListItem*>(made))
            return item->text().value_or(QString());
        if (auto* strip = qobject_cast<CarImageRowItem*>(made))
            return strip->title();
        return {};
    case Qt::AccessibleTextRole:
        if (auto* item = qobject_cast<CarListItem*>(made))
            return item->detailText().value_or(QString());
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags CarListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || isHeader(index.row()))
        return Qt::NoItemFlags;
    const auto [section, row] = locate(index.row());
    // Asks for the row without making it, so checking flags down a long list stays cheap; a row
    // not made yet counts as enabled.
    CarRow* made = list_->sections()[std::size_t(section)]->madeRowAt(row);
    if (made && !made->isEnabled())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void CarListModel::entryChanged(int entry)
{
    const QModelIndex at = index(entry);
    emit dataChanged(at, at);
}

} // namespace Tolva::Car
