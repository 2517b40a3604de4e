#pragma once

#include "Tolva/Common/WindowServices.h"

namespace Tolva {

// The window search's results: the browsing part's list of songs, albums and artists. GUI thread.
SearchResultsPage makeSearchResultsPage(const WindowServices& services);

} // namespace Tolva
