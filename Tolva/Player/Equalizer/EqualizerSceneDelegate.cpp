/*
 * Builds the equaliser's window around a panel that fills it edge to edge.
 */
#include "Tolva/Player/Equalizer/EqualizerSceneDelegate.h"

#include "Tolva/Player/Equalizer/EqualizerPanel.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace Tolva {

QWidget* EqualizerSceneDelegate::makeWindow(std::weak_ptr<HybridPlayer> player)
{
    // The window has no parent, so its lifetime is up to the caller; the layout and the panel are
    // its children and go with it.
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("EqualizerWindow"));
    window->setWindowTitle(VeskKitCore::localizedString(QStringLiteral("Equalizer"), QStringLiteral("Settings")));
    window->setFixedSize(windowSize);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Theme::current().colors.contentBackground);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The player is handed on as a weak pointer, so the window does not keep it alive.
    layout->addWidget(new EqualizerPanel(std::move(player), true, window));
    return window;
}

} // namespace Tolva
