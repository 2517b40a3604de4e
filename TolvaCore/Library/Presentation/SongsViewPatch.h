#pragma once

#include "TolvaCore/Library/Presentation/SectionedLibraryView.h"

#include "TolvaKernel/LibraryDatabase/BrowseQueries.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace Tolva {

class IndexedCollation;

// The songs view of a later version made from the one held, where only the songs `changed` may have
// moved: their rows leave and those still listed (`placed`) go back to the section of their collation
// text, where the others' order keys (read through `orderKeyOf` for the few rows a binary search
// visits) place them. Equal to the view built afresh; the sections nothing touched are shared with the
// held view. None when the held view does not keep its rows.
std::shared_ptr<const SectionedLibraryView> patchedSongsView(const SectionedLibraryView& held, const QSet<QString>& changed,
                                                             std::vector<BrowseQueries::PlacedSongKey> placed,
                                                             const BrowseQueries::OrderKeyOfRow& orderKeyOf,
                                                             const IndexedCollation& collation);

} // namespace Tolva
