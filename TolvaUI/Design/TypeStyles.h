#pragma once

#include "VeskKitCore/Graphics/TypeStyle.h"

// The interface's type-style presets: the system font at a fixed size and weight.
namespace Tolva::TypeStyles {

using VeskKitCore::TypeStyle;

TypeStyle semibold17();
void setSemibold17(const TypeStyle& style);
TypeStyle medium15();
TypeStyle regular13();
TypeStyle medium11();
TypeStyle regular11();
TypeStyle regular13c();
TypeStyle regular13b();
TypeStyle regular15();
TypeStyle regular13d();
TypeStyle medium13();
TypeStyle regular13e();
TypeStyle secondaryRegular13();
TypeStyle secondaryMedium15();
// Sizes by device: desktop, four-inch screen, otherwise.
TypeStyle semibold26();
TypeStyle semibold24();
TypeStyle semibold22();

} // namespace Tolva::TypeStyles
