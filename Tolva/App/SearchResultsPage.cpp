/*
 * Builds the search pane and wraps it in callbacks for searching, opening the first hit, measuring
 * and watching the rows. They share one guarded pointer, so after the pane is deleted they do
 * nothing and the measured height is 0.
 */
#include "Tolva/App/SearchResultsPage.h"

#include "Tolva/Browse/Search/SearchResultsPane.h"

#include <QListView>
#include <QPointer>

#include <algorithm>

namespace Tolva {

SearchResultsPage makeSearchResultsPage(const WindowServices& services)
{
    auto* pane = new SearchResultsPane(services);
    QPointer<SearchResultsPane> living(pane);
    const auto search = [living](const QString& query) {
        if (living)
            living->search(query);
    };
    const auto first = [living] {
        if (living)
            living->activateFirst();
    };
    // Rows are summed only until they fill what the window leaves.
    const auto contentHeight = [living](int limit) {
        int height = 0;
        // With rows 40 high and a limit of 100, three rows reach 120, the loop stops and 100 is
        // returned.
        for (int row = 0; living && row < living->model()->rowCount() && height < limit; ++row)
            height += living->list()->sizeHintForRow(row);
        return std::min(height, limit);
    };
    const auto observe = [living](std::function<void()> changed) {
        if (living)
            QObject::connect(living, &SearchResultsPane::rowsChanged, living, std::move(changed));
    };
    return {pane, search, first, contentHeight, observe};
}

} // namespace Tolva
