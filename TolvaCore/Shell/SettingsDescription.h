#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

namespace Tolva {

// The settings tree as the desktop plug-in's settings window draws it: sections of rows, plus what the
// plug-in may do back. It may only set the keys of the switches and pop-ups of the description last
// sent, to a value of the row's type, and run the actions of that description's rows. Main thread.
class SettingsDescription {
public:
    // What the rows with a prompt of the program's own run instead of their own action.
    struct Prompts {
        std::function<void(const QString& currentName)> askForPeerName;
        std::function<void()> chooseLibraryFolder;
        std::function<void()> resend; // after a connection row's own action
    };

    // A change the plug-in may make: the value to store under the key.
    struct Change {
        enum class Type { boolean, integer };
        Type type = Type::boolean;
        QString key;
        qint64 value = 0;
    };

    SettingsDescription() = default;
    // Sections are the children of the tree's second node that are groups with a symbol and a colour;
    // the first node (the appearance choices) is never sent.
    static SettingsDescription build(const PreferenceTree& tree, const Prompts& prompts);

    const QVariantList& sections() const { return sections_; }
    // The action of a row of this description; none for an id it does not carry.
    std::function<void()> action(const QString& id) const { return actions_.value(id); }
    // None when the key is not one this description lets the plug-in set, or the value does not fit
    // the row (a switch takes a Boolean or 0/1; a pop-up a position among its entries).
    std::optional<Change> acceptChange(const QString& key, const QVariant& value) const;

    // "#RRGGBB" of the red, green and blue components, each clamped to 0…1, times 255, truncated.
    static QString hexString(const QColor& color);
    // A device name as nearby devices see it: at most 60 characters and 63 UTF-8 bytes (a DNS-SD
    // label), cut on a character boundary.
    static QString peerName(const QString& answer);

    static constexpr int peerNameCharacterLimit = 60;
    static constexpr int peerNameByteLimit = 63;

private:
    struct Settable {
        Change::Type type = Change::Type::boolean;
        qint64 choices = 0;
    };

    QVariantList serializePreferences(const std::vector<PreferenceNodePtr>& nodes, const Prompts& prompts);
    std::optional<QVariantMap> serializePreference(const PreferenceNode& node, const Prompts& prompts);
    void allowChoices(const QString& key, qint64 count);

    QVariantList sections_;
    QHash<QString, std::function<void()>> actions_;
    QHash<QString, Settable> settable_;
};

} // namespace Tolva
