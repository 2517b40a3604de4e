#include "TolvaCore/Library/Presentation/SectionedLibraryView.h"

#include <QHash>

#include <algorithm>

namespace Tolva {

SectionedLibraryView::SectionedLibraryView(QStringList sectionTitles, std::vector<QStringList> sectionIDs,
                                           std::vector<QStringList> sectionCollationStrings, Materialise materialise,
                                           std::vector<std::vector<qint64>> sectionRows)
    : sectionTitles_(std::move(sectionTitles)), sectionIDs_(std::move(sectionIDs)),
      sectionCollationStrings_(std::move(sectionCollationStrings)), sectionRows_(std::move(sectionRows)),
      materialise_(std::move(materialise))
{
    for (const QStringList& section : sectionIDs_)
        totalCount_ += static_cast<int>(section.size());
}

bool SectionedLibraryView::contains(IndexPath indexPath) const
{
    return indexPath.section >= 0 && indexPath.section < static_cast<int>(sectionIDs_.size()) && indexPath.row >= 0
           && indexPath.row < static_cast<int>(sectionIDs_[static_cast<std::size_t>(indexPath.section)].size());
}

int SectionedLibraryView::numberOfItemsInSection(int section) const
{
    if (section < 0 || section >= static_cast<int>(sectionIDs_.size()))
        return 0;
    return static_cast<int>(sectionIDs_[static_cast<std::size_t>(section)].size());
}

MediaEntityPtr SectionedLibraryView::itemAt(IndexPath indexPath) const
{
    if (!contains(indexPath) || !materialise_)
        return nullptr;
    const QStringList& rows = sectionIDs_[static_cast<std::size_t>(indexPath.section)];
    const qsizetype first = indexPath.row - indexPath.row % pageSize;
    return materialise_(rows.mid(first, pageSize), indexPath.row - first);
}

std::optional<QString> SectionedLibraryView::identifierAt(IndexPath indexPath) const
{
    if (!contains(indexPath))
        return std::nullopt;
    return sectionIDs_[static_cast<std::size_t>(indexPath.section)][indexPath.row];
}

std::optional<QString> SectionedLibraryView::collationStringAt(IndexPath indexPath) const
{
    if (!contains(indexPath) || indexPath.section >= static_cast<int>(sectionCollationStrings_.size()))
        return std::nullopt;
    const QStringList& strings = sectionCollationStrings_[static_cast<std::size_t>(indexPath.section)];
    if (indexPath.row >= static_cast<int>(strings.size()))
        return std::nullopt;
    return strings[indexPath.row];
}

int SectionedLibraryView::flatIndexOf(IndexPath indexPath) const
{
    const int before = std::min(indexPath.section, static_cast<int>(sectionIDs_.size()));
    int index = indexPath.row;
    for (int section = 0; section < before; ++section)
        index += static_cast<int>(sectionIDs_[static_cast<std::size_t>(section)].size());
    return index;
}

std::size_t SectionedLibraryView::structureHash() const
{
    std::vector<int> shape;
    shape.reserve(sectionIDs_.size() + 1);
    shape.push_back(totalCount_);
    for (const QStringList& section : sectionIDs_)
        shape.push_back(static_cast<int>(section.size()));
    return qHashRange(shape.begin(), shape.end(), QHashSeed::globalSeed());
}

} // namespace Tolva
