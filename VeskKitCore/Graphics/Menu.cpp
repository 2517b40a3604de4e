/*
 * Builds menu nodes whose children are shared elements, so other owners can hold them too; make()
 * takes the children before the image, the constructor takes them last.
 */
#include "VeskKitCore/Graphics/Menu.h"

namespace VeskKitCore {

Menu::Menu(QString title, QIcon image, std::vector<Attribute> attributes, Children children)
    : MenuElement(std::move(title), std::nullopt, std::move(image), false, std::move(attributes)),
      children(std::move(children))
{
}

std::shared_ptr<Menu> Menu::make(QString title, Children children, QIcon image, std::vector<Attribute> attributes)
{
    return std::make_shared<Menu>(std::move(title), std::move(image), std::move(attributes), std::move(children));
}

} // namespace VeskKitCore
