/*
 * Works out the library layout from the size class and device traits and keeps one shared value.
 * That value starts from initial(); update() recomputes it and announces a change, while
 * setCurrent() replaces it silently. Readers get copies, so they must read current() again after
 * an announcement.
 */
#include "TolvaUI/Text/LibraryUI.h"

#include "TolvaUI/Theme/DeviceTraits.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

namespace Tolva {

namespace {
LibraryUI& libraryUIStorage()
{
    static LibraryUI value = LibraryUI::initial();
    return value;
}
} // namespace

LibraryUI LibraryUI::initial()
{
    LibraryUI value;
    value.bottomContentInset = DeviceTraits::current().isTallScreen ? 75.0 : 65.0;
    return value;
}

LibraryUI LibraryUI::forSizeClass(SizeClass sizeClass)
{
    LibraryUI value;
    value.sizeClass = sizeClass;
    const bool desktop = DeviceTraits::current().isDesktop;
    if (sizeClass == SizeClass::compact) {
        value.style = Style::compact;
        value.topContentInset = 0.0;
        value.bottomContentInset = DeviceTraits::current().isTallScreen ? 75.0 : 65.0;
    } else {
        // An unspecified size class also lands here and is laid out like a regular one.
        value.style = desktop ? Style::mac : Style::regular;
        value.topContentInset = desktop ? 4.0 : 0.0;
        value.bottomContentInset = desktop ? 72.0 : 90.0;
    }
    return value;
}

LibraryUI LibraryUI::current()
{
    return libraryUIStorage();
}

void LibraryUI::setCurrent(const LibraryUI& value)
{
    libraryUIStorage() = value;
}

void LibraryUI::update(SizeClass sizeClass)
{
    const LibraryUI next = forSizeClass(sizeClass);
    const LibraryUI& now = libraryUIStorage();
    // The computed value keeps the default width of 640, so a different width set through
    // setCurrent() makes update() store and announce again.
    if (next.style == now.style && next.sizeClass == now.sizeClass
        && next.bottomContentInset == now.bottomContentInset && now.maxContentWidth == 640.0)
        return;
    libraryUIStorage() = next;
    // Announced after storing, so receivers that call current() see the new layout.
    changes().announce();
}

VeskKitCore::ChangeSignal& LibraryUI::changes()
{
    // Never destroyed: receivers may outlive the statics' end.
    static auto* changes = new VeskKitCore::ChangeSignal;
    return *changes;
}

bool LibraryUI::operator==(const LibraryUI& other) const
{
    return style == other.style && sizeClass == other.sizeClass && bottomContentInset == other.bottomContentInset
        && maxContentWidth == other.maxContentWidth;
}

} // namespace Tolva
