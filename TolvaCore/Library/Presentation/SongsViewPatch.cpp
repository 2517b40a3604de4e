/*
 * Makes a new songs view from a held one by moving just the changed songs. Their old rows are
 * taken out of a copy of the held lists first; then each song that still has a place is put into
 * the section of its stripped key, at the position its order key gives it. The held view is left
 * untouched, and none is returned when its lists don't fit the collation.
 */
#include "TolvaCore/Library/Presentation/SongsViewPatch.h"

#include "TolvaCore/Library/Presentation/IndexedCollation.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <algorithm>

namespace Tolva {

namespace {

// Tells the changed songs' identifiers from the others by their length first, so that a pass over every
// row compares a number, not a text, for nearly all of them.
class ChangedIdentifiers {
public:
    // Marks each length that occurs among the changed identifiers. The set is held by reference
    // and must outlive this object.
    explicit ChangedIdentifiers(const QSet<QString>& changed) : changed_(changed)
    {
        for (const QString& identifier : changed) {
            const auto length = static_cast<std::size_t>(identifier.size());
            if (length >= lengths_.size())
                lengths_.resize(length + 1);
            lengths_[length] = true;
        }
    }
    bool contains(const QString& identifier) const
    {
        const auto length = static_cast<std::size_t>(identifier.size());
        return length < lengths_.size() && lengths_[length] && changed_.contains(identifier);
    }

private:
    const QSet<QString>& changed_;
    std::vector<bool> lengths_;
};

// Three lists per section, matched by position. Edits go through erase and insert, which change
// all three at the same index; changing one alone would give rows the wrong text or database row.
struct Sections {
    std::vector<QStringList> identifiers;
    std::vector<QStringList> collationStrings;
    std::vector<std::vector<qint64>> rows;

    void erase(std::size_t section, qsizetype at)
    {
        identifiers[section].removeAt(at);
        collationStrings[section].removeAt(at);
        rows[section].erase(rows[section].begin() + at);
    }
    void insert(std::size_t section, qsizetype at, const QString& identifier, const QString& collationString, qint64 row)
    {
        identifiers[section].insert(at, identifier);
        collationStrings[section].insert(at, collationString);
        rows[section].insert(rows[section].begin() + at, row);
    }
};

} // namespace

std::shared_ptr<const SectionedLibraryView> patchedSongsView(const SectionedLibraryView& held, const QSet<QString>& changed,
                                                             std::vector<BrowseQueries::PlacedSongKey> placed,
                                                             const BrowseQueries::OrderKeyOfRow& orderKeyOf,
                                                             const IndexedCollation& collation)
{
    // A patch needs database rows and collation texts for every section, and a collation with as
    // many sections as the view has titles for; otherwise section numbers would not mean the same
    // on both sides.
    const std::size_t sectionCount = held.sectionIDs().size();
    if (held.sectionRows().size() != sectionCount || held.sectionCollationStrings().size() != sectionCount
        || static_cast<std::size_t>(collation.sectionCount()) != sectionCount)
        return nullptr;
    // Copies share each section's rows until a section is changed.
    Sections sections{held.sectionIDs(), held.sectionCollationStrings(), held.sectionRows()};

    const ChangedIdentifiers isChanged(changed);
    // Every old row has to go before the first insertion: the search below needs sorted sections,
    // and a changed song may still sit where its former key put it.
    for (std::size_t section = 0; section < sectionCount; ++section) {
        const QStringList& identifiers = held.sectionIDs()[section];
        // Runs from the back so that an erase doesn't shift the indexes still to visit. With rows
        // 1 and 3 of four changed, 3 goes first and 1 is still right.
        for (qsizetype at = identifiers.size(); at-- > 0;) {
            if (isChanged.contains(identifiers[at]))
                sections.erase(section, at);
        }
    }

    // A changed song with no entry here stays out of the view. Each song here must also be among
    // the changed ones, or its old row would remain beside the new one.
    for (BrowseQueries::PlacedSongKey& song : placed) {
        QString text = std::move(song.song.key);
        VeskKitCore::LocalizedPrefixes::stripPrefix(text);
        const auto section = static_cast<std::size_t>(collation.sectionFor(text));
        // Looked up afresh for each song, so the search also sees the songs inserted before it.
        const std::vector<qint64>& rows = sections.rows[section];
        // A section lists its songs by order key, then by row.
        const auto before = [&](qint64 row) {
            const QByteArray key = orderKeyOf(row);
            return key < song.orderKey || (key == song.orderKey && row < song.song.rowid);
        };
        // The binary search asks for few order keys, about ten in a section of 1000 rows. Among
        // key A row 3, key C row 5 and key C row 9, a song with key C and row 7 lands at index 2.
        // An empty section gives 0.
        const auto at = std::partition_point(rows.begin(), rows.end(), before) - rows.begin();
        sections.insert(section, at, song.song.id, text, song.song.rowid);
    }
    // The patched rows go along, so the new view can itself be patched after the next change.
    return std::make_shared<const SectionedLibraryView>(held.sectionTitles(), std::move(sections.identifiers),
                                                        std::move(sections.collationStrings), held.materialise(),
                                                        std::move(sections.rows));
}

} // namespace Tolva
