#pragma once

#include "TolvaModel/Library/LibrarySection.h"

#include <functional>
#include <vector>

namespace Tolva::Car {

// The user's section order split into the sections with a tab of their own and those of the More tab.
// Songs never get a tab; when more sections are shown than the tab bar holds beside Home and More, all
// but the first two move to the front of More. Lists and delegate on the GUI thread.
class CarSectionOrderManager {
public:
    using Sections = std::vector<LibrarySection>;
    using ChangeHandler = std::function<void(const Sections& topLevel, const Sections& more)>;

    CarSectionOrderManager() = default;
    const Sections& topLevelSections() const { return topLevel_; }
    const Sections& moreSections() const { return more_; }
    // Told once for each list a reload changed, with both lists as they stand then.
    void setChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }
    void reload();

    // The split alone, for the given Shown and More lists and tab limit.
    static std::pair<Sections, Sections> split(const Sections& shown, Sections more, int limit);

private:
    Sections topLevel_;
    Sections more_;
    ChangeHandler onChange_;
};

} // namespace Tolva::Car
