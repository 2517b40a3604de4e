/*
 * Splits the user's section order between tabs and the More list, and tells the change handler
 * when a reload gives a different result.
 */
#include "Tolva/Car/CarSectionOrder.h"

#include "Tolva/Car/CarTemplates.h"

#include "TolvaCore/Library/Presentation/LibrarySectionOrder.h"

#include <algorithm>

namespace Tolva::Car {

std::pair<CarSectionOrderManager::Sections, CarSectionOrderManager::Sections>
CarSectionOrderManager::split(const Sections& shown, Sections more, int limit)
{
    Sections top;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(top),
                 [](LibrarySection section) { return section != LibrarySection::songs; });
    if (int(top.size()) > limit) {
        // The overflow keeps two tabs, not the limit: the order the user sees on other screens leads.
        for (int index = int(top.size()) - 1; index >= 2; --index) {
            // Moving from the end keeps the order: with a limit of 3, shown A, B, C, D and more X,
            // D goes first and C next, giving C, D, X and leaving A, B.
            more.insert(more.begin(), top[std::size_t(index)]);
            top.erase(top.begin() + index);
        }
    }
    return {top, more};
}

void CarSectionOrderManager::reload()
{
    const LibrarySectionOrder::Groups groups = LibrarySectionOrder::current();
    auto [top, more] = split(groups.shown, groups.more, CarTabBarTemplate::maximumTabCount - 2);
    // When both lists changed, this first call still carries the old more_; the second has both
    // new.
    if (top != topLevel_) {
        topLevel_ = top;
        if (onChange_)
            onChange_(topLevel_, more_);
    }
    if (more != more_) {
        more_ = more;
        if (onChange_)
            onChange_(topLevel_, more_);
    }
}

} // namespace Tolva::Car
