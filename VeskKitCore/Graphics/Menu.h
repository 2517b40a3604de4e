#pragma once

#include "VeskKitCore/Graphics/MenuElement.h"

#include <memory>
#include <vector>

namespace VeskKitCore {

// A menu of items and submenus in display order. Its subtitle starts empty and it is never selected.
class Menu : public MenuElement {
public:
    using Children = std::vector<std::shared_ptr<MenuElement>>;

    explicit Menu(QString title, QIcon image = {}, std::vector<Attribute> attributes = {}, Children children = {});

    static std::shared_ptr<Menu> make(QString title, Children children, QIcon image = {},
                                      std::vector<Attribute> attributes = {});

    Children children;
};

} // namespace VeskKitCore
