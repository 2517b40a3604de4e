#include "TolvaKernel/LibraryDatabase/GroupNames.h"

#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/KeyNumbers.h"

#include "TolvaModel/Library/SearchFolding.h"

#include <string>
#include <string_view>

namespace Tolva {

namespace {

// Collects each distinct text once, with its fold. The songs of one album or artist mostly come one
// after the other in the index's order, so the previous text is compared before the table is asked.
class DistinctNames {
public:
    void add(std::string_view text)
    {
        if (text.empty() || text == last_)
            return;
        last_.assign(text);
        if (!seen_.numberOf(text).second)
            return;
        const QString name = QString::fromUtf8(text.data(), qsizetype(text.size()));
        folds_.push_back(foldedForSearch(name));
        names_.push_back(name);
    }
    std::vector<QString> takeNames() { return std::move(names_); }
    std::vector<QString> takeFolds() { return std::move(folds_); }

private:
    KeyNumbers seen_;
    std::string last_;
    std::vector<QString> names_;
    std::vector<QString> folds_;
};

} // namespace

GroupNames GroupNames::read(SQLite::Database& db)
{
    // Only listing columns: SQLite reads them from an index that holds them, never the song rows.
    DirectRows row(db, "SELECT album_title, " + GroupingSQL::resolvedArtist("") + " FROM songs");
    DistinctNames albums;
    DistinctNames artists;
    while (row.step()) {
        albums.add(row.text(0));
        artists.add(row.text(1));
    }
    GroupNames names;
    names.albums_ = {albums.takeNames(), albums.takeFolds()};
    names.artists_ = {artists.takeNames(), artists.takeFolds()};
    return names;
}

std::vector<QString> GroupNames::Folded::containing(const QString& folded) const
{
    std::vector<QString> found;
    if (folded.isEmpty())
        return found;
    for (std::size_t index = 0; index < folds.size(); ++index) {
        if (folds[index].contains(folded))
            found.push_back(names[index]);
    }
    return found;
}

} // namespace Tolva
