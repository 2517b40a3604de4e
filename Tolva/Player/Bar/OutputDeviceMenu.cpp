/*
 * Turns a list of output devices into menu rows and puts them in a menu as one exclusive group of
 * checkable actions. The function fill locks the player, passes its devices and current choice to
 * entries, and makes one action from each row. A triggered action locks the player again and hands
 * it the row's id.
 */
#include "Tolva/Player/Bar/OutputDeviceMenu.h"

#include "Tolva/Player/PlayerText.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QActionGroup>
#include <QMenu>

#include <algorithm>

namespace Tolva::OutputDeviceMenu {

std::vector<Entry> entries(const std::vector<Platform::AudioDevice>& devices, const QString& chosen)
{
    // False for an empty id and for a device that has gone, so the default row takes the check in
    // both cases.
    const bool chosenListed = std::any_of(devices.begin(), devices.end(), [&chosen](const Platform::AudioDevice& device) {
        return !device.id.isEmpty() && device.id == chosen;
    });
    std::vector<Entry> result;
    // The device with an empty id only lends its name to the default row; the loop below gives it
    // no row of its own.
    QString defaultName;
    for (const Platform::AudioDevice& device : devices)
        if (device.id.isEmpty())
            defaultName = device.name;
    const QString systemDefault = playerText("OutputDevice.SystemDefault");
    result.push_back(Entry{QString(), defaultName.isEmpty() ? systemDefault : systemDefault + QStringLiteral(" (") + defaultName + QLatin1Char(')'),
                           !chosenListed});
    for (const Platform::AudioDevice& device : devices)
        if (!device.id.isEmpty())
            result.push_back(Entry{device.id, device.name.isEmpty() ? device.id : device.name, chosenListed && device.id == chosen});
    return result;
}

void fill(QMenu* menu, const std::weak_ptr<HybridPlayer>& player)
{
    TOLVA_ASSERT_MAIN_THREAD();
    menu->clear();
    // Clearing the menu removes its actions but not the groups, which are children of the menu and
    // would pile up with each filling.
    for (QActionGroup* old : menu->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    const auto p = player.lock();
    if (!p)
        return;
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const Entry& entry : entries(p->outputDevices(), p->outputDevice())) {
        QAction* action = menu->addAction(entry.text);
        action->setCheckable(true);
        action->setChecked(entry.checked);
        action->setData(entry.id);
        group->addAction(action);
        // The weak pointer keeps the menu from holding the player alive.
        QObject::connect(action, &QAction::triggered, menu, [player, id = entry.id, name = entry.text] {
            const auto chosen = player.lock();
            if (!chosen)
                return;
            try {
                chosen->setOutputDevice(id);
            } catch (const Platform::AudioOutputError& error) {
                Notices::post({Notice::Kind::playbackFailed, playerText("OutputDevice.OpenFailed"),
                               name + QStringLiteral(": ") + error.message()});
            }
        });
    }
}

} // namespace Tolva::OutputDeviceMenu
