/*
 * Lays out the search and shuffle buttons above the sidebar and passes their clicks to the perform
 * callback as menu commands. Both come from addButton(); themeDidChange() then gives them their
 * icons, and setAvailableWidth() decides whether shuffle is shown.
 */
#include "Tolva/Sidebar/SidebarTopButtons.h"

#include "VeskKit/Bar/Symbols.h"

#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace Tolva {

SidebarTopButtons::SidebarTopButtons(std::function<void(MenuCommand)> perform, QWidget* parent)
    : QWidget(parent), perform_(std::move(perform))
{
    setObjectName(QStringLiteral("sidebarTopButtons"));
    using VeskKitCore::localizedString;
    search_ = addButton(MenuCommand::openSearch, localizedString(QStringLiteral("Search"), QStringLiteral("Library")));
    shuffle_ = addButton(MenuCommand::shuffleAll,
                         localizedString(QStringLiteral("Shuffle All"), QStringLiteral("PlayerView")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 2);
    row->setSpacing(6);
    // The leading stretch keeps the buttons at the trailing edge; when shuffle is hidden, search
    // takes its place there.
    row->addStretch(1);
    row->addWidget(search_);
    row->addWidget(shuffle_);
    // Must come after both buttons exist, as it sets their icons.
    themeDidChange();
}

QToolButton* SidebarTopButtons::addButton(MenuCommand command, const QString& text)
{
    auto* button = new QToolButton(this);
    button->setObjectName(menuCommandKey(command));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoRaise(true);
    button->setFixedSize(36, 32);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(button, &QToolButton::clicked, this, [this, command] {
        // Calling an empty std::function would throw, so without a callback a click does nothing.
        if (perform_)
            perform_(command);
    });
    return button;
}

void SidebarTopButtons::setAvailableWidth(int width)
{
    TOLVA_ASSERT_MAIN_THREAD();
    setFixedWidth(width);
    const bool shows = width >= shuffleMinimumWidth;
    // isVisibleTo() reports the button's own state even while the window is not yet shown, when
    // isVisible() would be false. A width of 171 hides shuffle and 172 shows it.
    if (shuffle_->isVisibleTo(this) != shows)
        shuffle_->setVisible(shows);
}

void SidebarTopButtons::themeDidChange()
{
    const Theme::Color colors = Theme::current().colors;
    search_->setIcon(VeskKit::symbolIcon(QStringLiteral("magnifyingglass"), colors.tint(), 16));
    shuffle_->setIcon(VeskKit::symbolIcon(QStringLiteral("shuffle"), colors.tint(), 16));
    // HexArgb keeps the colour's alpha, which the plain name would drop.
    setStyleSheet(QStringLiteral("QToolButton { border-radius: 16px; background: %1; }").arg(colors.softBackground().name(QColor::HexArgb)));
}

} // namespace Tolva
