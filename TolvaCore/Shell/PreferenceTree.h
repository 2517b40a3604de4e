#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// One row of the settings tree as the settings window shows it. The settings screens build the tree;
// the desktop plug-in's window is drawn from its description (SettingsDescription). Main thread.
struct PreferenceNode {
    enum class Kind {
        group,          // children
        boolean,        // a switch over the Boolean under `key`
        colorOption,    // a pop-up of `colorOptions` over the integer under `optionKey`
        themeStyle,     // a pop-up of `optionLabels` over the integer under `key`
        multipleChoice, // the same
        value,          // shows `value`
        action,         // a button running `action` while `enabled`
        actionPair,     // two action children side by side
        naming,         // shows `value` with a button that renames
        info,           // `paragraph` beside `symbolName`
        connection,     // a service the user connects: `status`, `subtitle`, `icon`, `manage`
        syncedPeer,     // a paired device with its remove button
        other,          // drawn only by the program's own screens; never sent
        conditional,    // replaced at every resolution by what `getter` answers, or dropped
        screen,         // opens the program's own screen `screen`; never sent
    };
    // The program's own screens a row opens. Each settings window keeps one per row, so choosing the
    // same row again shows the same screen.
    enum class Screen { none, iconChooser, sectionOrder, utilityLists, subscription, watchSync };
    struct ColorChoice {
        QString title;
        QColor color;
    };

    Kind kind = Kind::other;
    QUuid id = QUuid::createUuid();
    QString key;
    QString title;
    std::optional<QString> description;

    std::vector<std::shared_ptr<PreferenceNode>> children; // group, actionPair
    std::optional<QString> symbolName;                     // group, info
    std::optional<QColor> iconColor;                       // group
    QString optionKey;                                     // colorOption
    std::vector<ColorChoice> colorOptions;                 // colorOption
    QStringList optionLabels;                              // themeStyle, multipleChoice
    QString value;                                         // value, naming, syncedPeer (its remove button's title)
    bool enabled = true;                                   // action
    std::function<void()> action;                          // action, naming, syncedPeer (remove)
    QString paragraph;                                     // info
    std::function<bool()> status;                          // connection
    std::function<QString()> subtitle;                     // connection
    std::optional<QImage> icon;                            // connection
    std::function<void()> manage;                          // connection
    QString deviceSymbolName;                              // syncedPeer
    QString peerId;                                        // syncedPeer
    std::optional<QString> secondLine;                     // syncedPeer
    bool destructive = false;                              // action
    std::function<void()> update;                          // connection: installed by the row's screen
    std::function<std::shared_ptr<PreferenceNode>()> getter; // conditional
    Screen screen = Screen::none;                          // screen
    QString screenArgument;                                // screen: what it is opened for
    // A resolved group: the built children it was resolved from, so that it can be resolved again.
    std::optional<std::vector<std::shared_ptr<PreferenceNode>>> originalChildren;
};

using PreferenceNodePtr = std::shared_ptr<PreferenceNode>;
using PreferenceTree = std::vector<PreferenceNodePtr>;

} // namespace Tolva
