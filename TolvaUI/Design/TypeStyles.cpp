/*
 * Builds each text preset as a fixed-size style of a given point size and weight, returned by
 * value. The larger semibold presets pick their size from the device traits on each call, and
 * semibold17 alone can be replaced at run time.
 */
#include "TolvaUI/Design/TypeStyles.h"

#include "TolvaUI/Theme/DeviceTraits.h"

namespace Tolva::TypeStyles {

namespace {
TypeStyle fixed(double size, QFont::Weight weight)
{
    TypeStyle style;
    style.normalSize = size;
    style.isFixedSize = true;
    style.weight = weight;
    return style;
}

// Desktop is tested first and wins over the screen size. For semibold26 that gives 20 on a
// desktop, 24 on a four-inch screen and 26 elsewhere.
double byDevice(double desktop, double fourInch, double other)
{
    const auto& traits = Tolva::DeviceTraits::current();
    if (traits.isDesktop)
        return desktop;
    return traits.isFourInchScreen ? fourInch : other;
}

// Created on first use, so it does not depend on the order in which globals are initialised.
// Styles handed out before a setSemibold17 call are copies and keep the old look.
TypeStyle& semibold17Storage()
{
    static TypeStyle style = fixed(17, QFont::DemiBold);
    return style;
}
} // namespace

TypeStyle semibold17() { return semibold17Storage(); }
void setSemibold17(const TypeStyle& style) { semibold17Storage() = style; }
TypeStyle medium15() { return fixed(15, QFont::Medium); }
TypeStyle regular13() { return fixed(13, QFont::Normal); }
TypeStyle medium11() { return fixed(11, QFont::Medium); }
TypeStyle regular11() { return fixed(11, QFont::Normal); }
// Derived from regular13, so it follows a change there, while regular13b is built on its own and
// does not.
TypeStyle regular13c() { return regular13().withWeight(QFont::Normal); }
TypeStyle regular13b() { return fixed(13, QFont::Normal); }
TypeStyle regular15() { return fixed(15, QFont::Normal); }
TypeStyle regular13d() { return regular13(); }
TypeStyle medium13() { return regular13d().withWeight(QFont::Medium); }
TypeStyle regular13e() { return regular13(); }
TypeStyle secondaryRegular13() { return regular13(); }
TypeStyle secondaryMedium15() { return medium15(); }
TypeStyle semibold26() { return fixed(byDevice(20, 24, 26), QFont::DemiBold); }
TypeStyle semibold24() { return fixed(byDevice(18, 22, 24), QFont::DemiBold); }
TypeStyle semibold22() { return fixed(byDevice(17, 20, 22), QFont::DemiBold); }

} // namespace Tolva::TypeStyles
