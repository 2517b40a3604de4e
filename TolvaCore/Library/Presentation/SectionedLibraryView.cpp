/*
 * Answers a list screen's questions by section and row from lists of identifiers held per section,
 * and leaves making entities to the lookup given at construction. Index paths are checked against
 * the identifier lists, which alone define the view's shape; collation texts and database rows are
 * optional companions that may be missing. Narrowing builds a new view and leaves this one as it
 * was.
 */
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
    // Counts the member, since the parameter was moved from above.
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
    // A view may be built without a lookup; calling an empty std::function would throw, so it
    // answers none.
    if (!contains(indexPath) || !materialise_)
        return nullptr;
    const QStringList& rows = sectionIDs_[static_cast<std::size_t>(indexPath.section)];
    // Pages are counted from the start of the section, so every row of a page asks for the same
    // identifiers. Row 130 gives first = 128 and index 2 in the page of rows 128 to 191; in a
    // section of 150 rows mid() cuts that page to 22.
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
    // Checked apart from contains(), because a section may have identifiers but no collation
    // texts.
    if (!contains(indexPath) || indexPath.section >= static_cast<int>(sectionCollationStrings_.size()))
        return std::nullopt;
    const QStringList& strings = sectionCollationStrings_[static_cast<std::size_t>(indexPath.section)];
    if (indexPath.row >= static_cast<int>(strings.size()))
        return std::nullopt;
    return strings[indexPath.row];
}

int SectionedLibraryView::flatIndexOf(IndexPath indexPath) const
{
    // A section past the end is clamped and counts every row before it; the row itself is not
    // checked. With section sizes 3, 0 and 5, the path {2, 1} gives 3 + 0 + 1 = 4.
    const int before = std::min(indexPath.section, static_cast<int>(sectionIDs_.size()));
    int index = indexPath.row;
    for (int section = 0; section < before; ++section)
        index += static_cast<int>(sectionIDs_[static_cast<std::size_t>(section)].size());
    return index;
}

std::size_t SectionedLibraryView::structureHash() const
{
    // Identifiers and titles don't enter the hash, so views with other songs but equal sizes
    // compare equal. Sizes are taken in order: {3, 0} and {0, 3} are different shapes.
    std::vector<int> shape;
    shape.reserve(sectionIDs_.size() + 1);
    shape.push_back(totalCount_);
    for (const QStringList& section : sectionIDs_)
        shape.push_back(static_cast<int>(section.size()));
    return qHashRange(shape.begin(), shape.end(), QHashSeed::globalSeed());
}

std::shared_ptr<const SectionedLibraryView> SectionedLibraryView::narrowed(const std::function<bool(const QString&)>& keeps) const
{
    // One list per section from the start, so sections left without rows still line up with their
    // titles.
    std::vector<QStringList> ids(sectionIDs_.size());
    std::vector<QStringList> collationStrings(sectionIDs_.size());
    for (std::size_t section = 0; section < sectionIDs_.size(); ++section) {
        const QStringList& rows = sectionIDs_[section];
        // Collation texts are kept only where every row has one, so they stay beside their rows.
        const QStringList* strings = section < sectionCollationStrings_.size() && sectionCollationStrings_[section].size() == rows.size()
                                         ? &sectionCollationStrings_[section]
                                         : nullptr;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            if (!keeps(rows[row]))
                continue;
            ids[section] << rows[row];
            if (strings)
                collationStrings[section] << (*strings)[row];
        }
    }
    // Database rows are not passed on, so patchedSongsView answers none for a narrowed view that
    // has sections.
    return std::make_shared<const SectionedLibraryView>(sectionTitles_, std::move(ids), std::move(collationStrings), materialise_);
}

} // namespace Tolva
