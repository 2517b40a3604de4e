/*
 * Builds menu entries that carry a callable; make() is the short form for an unselected entry
 * without a subtitle, and an entry given no action holds an empty function, which throws if
 * called.
 */
#include "VeskKitCore/Graphics/MenuItem.h"

namespace VeskKitCore {

MenuItem::MenuItem(QString title, std::optional<QString> subtitle, QIcon image, bool isSelected,
                   std::vector<Attribute> attributes, Action action)
    : MenuElement(std::move(title), std::move(subtitle), std::move(image), isSelected, std::move(attributes)),
      action(std::move(action))
{
}

std::shared_ptr<MenuItem> MenuItem::make(QString title, QIcon image, Action action, std::vector<Attribute> attributes)
{
    return std::make_shared<MenuItem>(std::move(title), std::nullopt, std::move(image), false, std::move(attributes),
                                      std::move(action));
}

} // namespace VeskKitCore
