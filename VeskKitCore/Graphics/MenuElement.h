#pragma once

#include <QIcon>
#include <QString>

#include <optional>
#include <vector>

namespace VeskKitCore {

// The base of menu items and menus: a model kept apart from any toolkit menu, from which the widget
// menus are built each time one opens.
class MenuElement {
public:
    // `inline` is a keyword in C++; displayInline shows a submenu's children in place in its parent.
    enum class Attribute { destructive, disabled, hidden, displayInline };

    MenuElement(QString title, std::optional<QString> subtitle, QIcon image, bool isSelected,
                std::vector<Attribute> attributes);
    virtual ~MenuElement();
    MenuElement(const MenuElement&) = delete;
    MenuElement& operator=(const MenuElement&) = delete;

    bool hasAttribute(Attribute attribute) const;

    QString title;
    std::optional<QString> subtitle;
    QIcon image; // null for none
    bool isSelected = false; // shown as a check mark
    std::vector<Attribute> attributes;
};

} // namespace VeskKitCore
