#pragma once

#include "Tolva/Car/CarTemplates.h"

#include "TolvaModel/Library/LibrarySection.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva::Car {

class CarHomeContentManager;
class CarLibraryUI;

// The root tab bar: Home, one tab per top-level section (a placeholder until first picked) and More
// when some sections do not fit. Tabs are found by identity, never by a position read earlier, so a bar
// changed while a tab loads is never indexed past its end. GUI thread.
class CarTabCoordinator {
public:
    using Sections = std::vector<LibrarySection>;

    CarTabCoordinator(CarLibraryUI* libraryUI, CarHomeContentManager* home, std::function<Sections()> moreSections);
    ~CarTabCoordinator();

    const std::shared_ptr<CarTabBarTemplate>& tabsTemplate() const { return tabs_; }
    bool isTransitioningTabs() const { return transitioning_; }

    std::shared_ptr<CarTabBarTemplate> createTabsTemplate(const Sections& topLevel, const Sections& more);
    void updateTabOrder(const Sections& topLevel, const Sections& more);
    // Rebuilds the loaded section tabs (and Home) from the library; calls `done` once they are in.
    void refreshTabTemplates(std::function<void()> done = {});
    void didSelect(const std::shared_ptr<CarTemplate>& selected);
    static QString moreTitle();

private:
    std::vector<std::shared_ptr<CarTemplate>> makeTabs(const Sections& sections, bool includeMore);
    std::shared_ptr<CarListTemplate> makeMorePlaceholder();
    std::shared_ptr<CarListTemplate> makeMoreTemplate(const Sections& sections);
    // Swaps one tab for another where it stands now; a tab no longer there is left alone.
    void replaceTab(const std::shared_ptr<CarTemplate>& old, std::shared_ptr<CarTemplate> replacement);
    void applyTemplates(std::vector<std::shared_ptr<CarTemplate>> templates, bool clearsHomeFlag);

    QPointer<CarLibraryUI> libraryUI_;
    CarHomeContentManager* home_;
    std::function<Sections()> moreSections_;
    std::shared_ptr<CarTabBarTemplate> tabs_;
    std::shared_ptr<CarTemplate> moreTab_;
    bool transitioning_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Tolva::Car
