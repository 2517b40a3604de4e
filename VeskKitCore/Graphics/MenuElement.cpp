/*
 * Holds the state that menu items and menus have in common; attributes are a plain list searched
 * from the front, so their order and repeats do not affect hasAttribute().
 */
#include "VeskKitCore/Graphics/MenuElement.h"

#include <algorithm>

namespace VeskKitCore {

MenuElement::MenuElement(QString title, std::optional<QString> subtitle, QIcon image, bool isSelected,
                         std::vector<Attribute> attributes)
    : title(std::move(title)), subtitle(std::move(subtitle)), image(std::move(image)), isSelected(isSelected),
      attributes(std::move(attributes))
{
}

MenuElement::~MenuElement() = default;

bool MenuElement::hasAttribute(Attribute attribute) const
{
    return std::find(attributes.begin(), attributes.end(), attribute) != attributes.end();
}

} // namespace VeskKitCore
