/*
 * Builds the root tab bar and fills its tabs when they are first picked. createTabsTemplate makes
 * a bar of placeholders; a pick reaches didSelect, which loads the real list and swaps it in
 * through replaceTab, while refreshTabTemplates reloads the section tabs already filled.
 * updateTabOrder rearranges the bar and keeps the tabs whose section stays. Finished changes go
 * through applyTemplates, which sets the list and then clears the transition flags through the
 * main queue. Callbacks hold alive_ weakly, so one that comes after the coordinator is gone does
 * nothing to it.
 */
#include "Tolva/Car/CarTabCoordinator.h"

#include "Tolva/Car/CarHomeContent.h"
#include "Tolva/Car/CarLibraryUI.h"
#include "Tolva/Car/CarUI.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>

namespace Tolva::Car {

namespace {
constexpr int morePreviewCount = 5;
}

CarTabCoordinator::CarTabCoordinator(CarLibraryUI* libraryUI, CarHomeContentManager* home,
                                     std::function<Sections()> moreSections)
    : libraryUI_(libraryUI), home_(home), moreSections_(std::move(moreSections)),
      tabs_(std::make_shared<CarTabBarTemplate>())
{ }

CarTabCoordinator::~CarTabCoordinator() = default;

QString CarTabCoordinator::moreTitle() { return VeskKitCore::localizedString("More", "Localizable"); }

// Home is put first even without a home_, as an empty list with the Home title, because
// updateTabOrder takes the front tab for Home. The More tab is remembered in moreTab_, or
// forgotten when there is none, so that later changes can find it by identity.
std::vector<std::shared_ptr<CarTemplate>> CarTabCoordinator::makeTabs(const Sections& sections, bool includeMore)
{
    std::vector<std::shared_ptr<CarTemplate>> tabs;
    if (home_)
        tabs.push_back(home_->homeTemplate());
    else
        tabs.push_back(std::make_shared<CarListTemplate>(CarHomeContentManager::homeTitle()));
    for (LibrarySection section : sections)
        if (libraryUI_)
            tabs.push_back(CarLibraryUI::placeholderTemplate(section));
    if (includeMore)
        tabs.push_back(moreTab_ = makeMorePlaceholder());
    else
        moreTab_.reset();
    return tabs;
}

std::shared_ptr<CarListTemplate> CarTabCoordinator::makeMorePlaceholder()
{
    auto more = std::make_shared<CarListTemplate>(moreTitle());
    more->setTabImage(QStringLiteral("car.more"));
    CarUI::setPlaceholder(true, *more);
    return more;
}

std::shared_ptr<CarTabBarTemplate> CarTabCoordinator::createTabsTemplate(const Sections& topLevel, const Sections& more)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Each call starts a new bar, so the selection handler has to be set again. The bar is shared
    // and can outlive the coordinator, hence the weak token beside this.
    tabs_ = std::make_shared<CarTabBarTemplate>();
    tabs_->updateTemplates(makeTabs(topLevel, !more.empty()));
    std::weak_ptr<bool> alive = alive_;
    tabs_->setSelectionHandler([this, alive](CarTabBarTemplate&, const std::shared_ptr<CarTemplate>& selected) {
        if (alive.lock())
            didSelect(selected);
    });
    return tabs_;
}

// The flags are cleared in a block given to onMainQueue, not right after the update.
// clearsHomeFlag is true just for didSelect, which is what raises Home's flag; a reorder or
// refresh passes false and so leaves the flag of a load still under way.
void CarTabCoordinator::applyTemplates(std::vector<std::shared_ptr<CarTemplate>> templates, bool clearsHomeFlag)
{
    tabs_->updateTemplates(std::move(templates));
    std::weak_ptr<bool> alive = alive_;
    VeskKitCore::onMainQueue([this, alive, clearsHomeFlag] {
        if (!alive.lock())
            return;
        transitioning_ = false;
        if (clearsHomeFlag && home_)
            home_->isTransitioningTabs = false;
    });
}

// Reuses tabs by section so that loaded lists survive a reorder. With Home, A, B, More and a new
// order of B, C, the result is Home, the same B, a placeholder for C, and the same More; A is
// dropped.
void CarTabCoordinator::updateTabOrder(const Sections& topLevel, const Sections& more)
{
    TOLVA_ASSERT_MAIN_THREAD();
    transitioning_ = true;
    std::vector<std::shared_ptr<CarTemplate>> current = tabs_->templates();
    if (current.empty()) {
        // This path never reaches applyTemplates, so the flag must be lowered here or it would
        // stay up.
        transitioning_ = false;
        return;
    }
    // Home leads; the More tab is whichever this coordinator made, wherever it stands (a bar of Home
    // alone, or one whose last tab is a section, has none to take off).
    std::shared_ptr<CarTemplate> homeTab = current.front();
    std::vector<std::shared_ptr<CarTemplate>> remaining(current.begin() + 1, current.end());
    std::erase(remaining, moreTab_);
    std::vector<std::shared_ptr<CarTemplate>> updated{homeTab};
    for (LibrarySection section : topLevel) {
        auto reused = std::find_if(remaining.begin(), remaining.end(), [section](const auto& tab) {
            return qobject_cast<CarListTemplate*>(tab.get()) && CarUI::librarySection(*tab) == section;
        });
        if (reused != remaining.end()) {
            updated.push_back(*reused);
            // A reused tab leaves the pool, so a section listed twice cannot put the same template
            // in the bar twice.
            remaining.erase(reused);
        } else if (libraryUI_) {
            updated.push_back(CarLibraryUI::placeholderTemplate(section));
        }
    }
    if (!more.empty()) {
        if (!moreTab_)
            moreTab_ = makeMorePlaceholder();
        updated.push_back(moreTab_);
    } else {
        moreTab_.reset();
    }
    applyTemplates(std::move(updated), false);
}

void CarTabCoordinator::replaceTab(const std::shared_ptr<CarTemplate>& old, std::shared_ptr<CarTemplate> replacement)
{
    std::vector<std::shared_ptr<CarTemplate>> templates = tabs_->templates();
    // The position is looked up in the bar as it is now, since a reorder may have moved or removed
    // the tab while its content loaded. A null replacement keeps the old tab.
    auto found = std::find(templates.begin(), templates.end(), old);
    if (found == templates.end() || !replacement)
        return;
    *found = std::move(replacement);
    // moreTab_ must follow the swap; otherwise updateTabOrder would no longer recognise the filled
    // More tab and would add a second one's placeholder in its place.
    if (old == moreTab_)
        moreTab_ = *found;
    tabs_->updateTemplates(std::move(templates));
}

void CarTabCoordinator::didSelect(const std::shared_ptr<CarTemplate>& selected)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto& templates = tabs_->templates();
    if (std::find(templates.begin(), templates.end(), selected) == templates.end())
        return;
    // A tab already filled needs no load, so picking it again ends here without touching the
    // flags.
    if (!qobject_cast<CarListTemplate*>(selected.get()) || !CarUI::isPlaceholder(*selected))
        return;
    transitioning_ = true;
    if (home_)
        home_->isTransitioningTabs = true;
    std::weak_ptr<bool> alive = alive_;
    // Runs when the load ends, perhaps much later, so it reads the bar afresh. With a null result
    // nothing is swapped, but applyTemplates still runs and clears both flags; that is why the
    // branches below call finish(nullptr) instead of just returning.
    const auto finish = [this, alive, selected](std::shared_ptr<CarTemplate> loaded) {
        if (!alive.lock())
            return;
        replaceTab(selected, std::move(loaded));
        applyTemplates(tabs_->templates(), true);
    };
    if (auto section = CarUI::librarySection(*selected)) {
        if (!libraryUI_)
            return finish(nullptr);
        libraryUI_->templateFor(*section, finish);
    } else if (selected->title() == moreTitle()) {
        finish(makeMoreTemplate(moreSections_ ? moreSections_() : Sections{}));
    } else {
        finish(nullptr);
    }
}

// Reloads the section tabs that were filled before. Placeholders are passed over, as they load
// from the library when picked.
void CarTabCoordinator::refreshTabTemplates(std::function<void()> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    transitioning_ = true;
    const std::vector<std::shared_ptr<CarTemplate>> current = tabs_->templates();
    if (current.empty()) {
        transitioning_ = false;
        if (done)
            done();
        return;
    }
    if (home_)
        home_->rebuild();
    std::vector<std::pair<std::shared_ptr<CarTemplate>, LibrarySection>> loaded;
    for (const auto& tab : current)
        if (qobject_cast<CarListTemplate*>(tab.get()) && !CarUI::isPlaceholder(*tab))
            if (auto section = CarUI::librarySection(*tab))
                loaded.emplace_back(tab, *section);
    // The count is shared by the copies of finishOne. With three tabs it goes 3, 2, 1, 0, and the
    // call that reaches 0 applies the bar and calls done, whichever tab came last.
    auto pending = std::make_shared<int>(int(loaded.size()));
    std::weak_ptr<bool> alive = alive_;
    const auto finishOne = [this, alive, pending, done] {
        if (--*pending > 0 || !alive.lock())
            return;
        applyTemplates(tabs_->templates(), false);
        if (done)
            done();
    };
    // With nothing to wait for, the count is set to 1 so that a single finishOne brings it to 0
    // and ends the refresh the usual way.
    if (loaded.empty() || !libraryUI_) {
        *pending = 1;
        return finishOne();
    }
    for (const auto& [tab, section] : loaded)
        libraryUI_->templateFor(section, [this, alive, tab, finishOne](std::shared_ptr<CarListTemplate> made) {
            if (alive.lock())
                replaceTab(tab, std::move(made));
            // Counted even when the load gave null, or the refresh would never finish; it comes
            // after the swap so that the last call applies the new tab too.
            finishOne();
        });
}

// Shows the first section as a preview of its entities and the remaining ones as one row each. A
// reported total of 6 adds a See All row after the preview; a total of 5 does not. An empty list
// gives a More page without sections.
std::shared_ptr<CarListTemplate> CarTabCoordinator::makeMoreTemplate(const Sections& sections)
{
    Sections moreList;
    // CarSectionOrderManager::split drops songs from the shown list alone, so they can still
    // arrive here in the More list.
    std::copy_if(sections.begin(), sections.end(), std::back_inserter(moreList),
                 [](LibrarySection section) { return section != LibrarySection::songs; });
    std::vector<CarListSectionPtr> listSections;
    if (!moreList.empty() && libraryUI_) {
        const LibrarySection first = moreList.front();
        int total = 0;
        const std::vector<MediaEntityPtr> items = libraryUI_->firstEntities(first, morePreviewCount, &total);
        std::vector<std::shared_ptr<CarRow>> preview;
        for (const MediaEntityPtr& item : items)
            preview.push_back(libraryUI_->listItem(item, true));
        if (total > morePreviewCount) {
            auto seeAll = libraryUI_->sectionListItem(first);
            seeAll->setText(VeskKitCore::localizedString("See All", "Library"));
            preview.push_back(std::move(seeAll));
        }
        listSections.push_back(std::make_shared<CarListSection>(std::move(preview), CarLibraryUI::sectionName(first)));
        std::vector<std::shared_ptr<CarRow>> further;
        for (std::size_t index = 1; index < moreList.size(); ++index)
            further.push_back(libraryUI_->sectionListItem(moreList[index]));
        if (!further.empty())
            listSections.push_back(std::make_shared<CarListSection>(
                std::move(further), VeskKitCore::localizedString("Library", "Settings")));
    }
    auto more = std::make_shared<CarListTemplate>(moreTitle(), std::move(listSections));
    more->setTabImage(QStringLiteral("car.more"));
    return more;
}

} // namespace Tolva::Car
