#pragma once

#include "VeskKitCore/Graphics/MenuElement.h"

#include <functional>
#include <memory>

namespace VeskKitCore {

// An entry that runs its action, with itself as the argument, when chosen.
class MenuItem : public MenuElement {
public:
    using Action = std::function<void(MenuItem&)>;

    explicit MenuItem(QString title, std::optional<QString> subtitle = std::nullopt, QIcon image = {},
                      bool isSelected = false, std::vector<Attribute> attributes = {}, Action action = {});

    static std::shared_ptr<MenuItem> make(QString title, QIcon image, Action action,
                                          std::vector<Attribute> attributes = {});

    Action action;
    bool isSubmenu = false; // for the owner's use; the widget menus do not read it
};

} // namespace VeskKitCore
