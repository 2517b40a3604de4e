/*
 * Holds two layouts in one widget and shows the one that suits its width or a forced size class.
 * Every resize and every change of the forced class runs apply(), which builds the compact layout
 * on first need, places both layouts and announces a changed size class.
 */
#include "Tolva/Compact/WindowLayoutSwitch.h"

#include "Tolva/Compact/CompactContentViewController.h"
#include "Tolva/Compact/CompactPlayerScreen.h"

#include "Tolva/Compact/CompactTolvaController.h"

namespace Tolva {

// The given layout is reparented and so owned by this widget; without one an empty widget stands
// in. It stays hidden until the first apply() decides which layout shows.
WindowLayoutSwitch::WindowLayoutSwitch(QWidget* regularLayout, QWidget* parent)
    : QWidget(parent), regular_(regularLayout ? regularLayout : new QWidget)
{
    regular_->setParent(this);
    regular_->hide();
}

// A forced class of unspecified counts as not forced. Width 479 is compact, 480 regular.
LibraryUI::SizeClass WindowLayoutSwitch::sizeClassFor(int width, std::optional<LibraryUI::SizeClass> forced)
{
    if (forced && *forced != LibraryUI::SizeClass::unspecified)
        return *forced;
    return width < compactWidthLimit ? LibraryUI::SizeClass::compact : LibraryUI::SizeClass::regular;
}

CompactTolvaController* WindowLayoutSwitch::compactController() const
{
    return compact_.data();
}

void WindowLayoutSwitch::setForcedSizeClass(std::optional<LibraryUI::SizeClass> sizeClass)
{
    forced_ = sizeClass;
    apply();
}

void WindowLayoutSwitch::resizeEvent(QResizeEvent*)
{
    apply();
}

void WindowLayoutSwitch::apply()
{
    const LibraryUI::SizeClass wanted = sizeClassFor(width(), forced_);
    const bool compact = wanted == LibraryUI::SizeClass::compact;
    if (compact && !compact_) {
        // Services are copied in at this point only, so setting them later doesn't reach an
        // existing compact layout.
        compact_ = new CompactTolvaController(compactServices_.player, compactServices_.powerSaver,
                                              {compactServices_.metadataWriter, compactServices_.lyricsFetcher}, this);
        compact_->libraryRootController()->setServices(compactServices_);
        compact_->playerViewController()->setImages(compactServices_.images);
        if (compactServices_.nearbyEvents)
            compact_->followNearby(*compactServices_.nearbyEvents);
        // Must be set before updateMultipeer() is called on the next line, so that the update
        // finds the callback in place.
        compact_->libraryRootController()->hasDiscoveredPeers = hasNearbyDevices;
        compact_->libraryRootController()->updateMultipeer();
    }
    if (compact_) {
        compact_->setGeometry(rect());
        compact_->setVisible(compact);
    }
    regular_->setGeometry(rect());
    regular_->setVisible(!compact);
    // Announced only on a change, after both layouts are placed. The stored class starts as
    // unspecified, which sizeClassFor() never returns, so the first apply() announces too.
    if (wanted != sizeClass_) {
        sizeClass_ = wanted;
        LibraryUI::update(wanted);
    }
}

} // namespace Tolva
