/*
 * Turns a resolved settings tree into nested QVariant maps and lists to be drawn elsewhere, and
 * records on the way what may be done in return. The build step walks the groups under the tree's
 * second node and recurses through their rows; each row sent may also add an entry to actions_, by
 * row id, or to settable_, by settings key. Incoming values are later checked against settable_,
 * but storing them is left to the caller. Switch and pop-up values are read from Defaults during
 * the build, so a description is a snapshot and has to be built again to show a later change.
 */
#include "TolvaCore/Shell/SettingsDescription.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QBuffer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;

// The same text is sent as the row's id and used as the key of actions_, so an id that comes back
// has to match it exactly, upper case included.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QVariantMap option(const QString& id, const QString& label)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("label"), label}};
}

// Ids are positions written as text: three labels get "0", "1" and "2". The row's value counts the
// same way, so the order of the labels gives the stored number its meaning.
QVariantList labelledOptions(const QStringList& labels)
{
    QVariantList options;
    for (qsizetype index = 0; index < labels.size(); ++index)
        options << option(QString::number(index), labels.at(index));
    return options;
}

// Encodes in memory. A null image or a failed encoding gives nullopt, which lets the caller leave
// the icon out instead of sending an empty one.
std::optional<QString> pngBase64(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return QString::fromLatin1(bytes.toBase64());
}

// A plug-in value as an integer: a whole number, or a Boolean as 0 or 1.
std::optional<qint64> integerValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // The range is tested before the cast because converting a double that does not fit qint64
        // is undefined; below 1e15 a double also holds whole numbers exactly. So 2.0 gives 2,
        // while 2.5, NaN and infinity give nothing.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    // Text is refused even when it holds digits: the string "1" is not taken for the number 1.
    default:
        return std::nullopt;
    }
}

} // namespace

SettingsDescription SettingsDescription::build(const PreferenceTree& tree, const Prompts& prompts)
{
    SettingsDescription description;
    // The nodes are told apart by position alone. A tree too short, or with something other than a
    // group in second place, gives an empty description, not an error.
    if (tree.size() < 2 || !tree[1] || tree[1]->kind != PreferenceNode::Kind::group)
        return description;
    for (const PreferenceNodePtr& child : tree[1]->children) {
        // A skipped child takes its whole subtree with it: its rows are never serialized, so their
        // keys cannot be set and their actions cannot be run.
        if (!child || child->kind != PreferenceNode::Kind::group || !child->symbolName || !child->iconColor)
            continue;
        description.sections_ << QVariantMap{
            {QStringLiteral("id"), child->title},
            {QStringLiteral("title"), child->title},
            {QStringLiteral("symbolName"), *child->symbolName},
            {QStringLiteral("iconColorHex"), hexString(*child->iconColor)},
            {QStringLiteral("preferences"), description.serializePreferences(child->children, prompts)},
        };
    }
    return description;
}

// Null nodes and nodes that serialize to nothing are dropped without leaving a gap, so a position
// in the result need not be the position in nodes.
QVariantList SettingsDescription::serializePreferences(const std::vector<PreferenceNodePtr>& nodes, const Prompts& prompts)
{
    QVariantList list;
    for (const PreferenceNodePtr& node : nodes)
        if (node)
            if (auto serialized = serializePreference(*node, prompts))
                list << *serialized;
    return list;
}

// The count is an exclusive upper bound: with 3 options acceptChange takes 0, 1 and 2, and with
// none it takes nothing. If two rows share a key, the later one replaces the earlier entry.
void SettingsDescription::allowChoices(const QString& key, qint64 count)
{
    if (!key.isEmpty())
        settable_.insert(key, {Change::Type::integer, count});
}

// Starts from the entries common to all rows, then lets the kind add its type, value and options.
// Permissions are recorded in the same pass, so only rows that are really sent gain an action or a
// settable key.
std::optional<QVariantMap> SettingsDescription::serializePreference(const PreferenceNode& node, const Prompts& prompts)
{
    using Kind = PreferenceNode::Kind;
    const QString id = idText(node.id);
    QVariantMap row{{QStringLiteral("id"), id}, {QStringLiteral("key"), node.key}, {QStringLiteral("title"), node.title}};
    if (node.description)
        row.insert(QStringLiteral("description"), *node.description);
    const auto type = [&row](const char* name) { row.insert(QStringLiteral("type"), QString::fromLatin1(name)); };
    switch (node.kind) {
    case Kind::group:
        type("group");
        row.insert(QStringLiteral("children"), serializePreferences(node.children, prompts));
        break;
    case Kind::boolean:
        type("boolean");
        row.insert(QStringLiteral("value"), Defaults::boolFor(Defaults::Key(node.key)));
        // Two choices, so true, false, 0 and 1 pass acceptChange and 2 does not.
        if (!node.key.isEmpty())
            settable_.insert(node.key, {Change::Type::boolean, 2});
        break;
    case Kind::colorOption: {
        type("colorOption");
        row.insert(QStringLiteral("value"), Defaults::integerFor(Defaults::Key(node.optionKey)));
        QVariantList options;
        for (std::size_t index = 0; index < node.colorOptions.size(); ++index) {
            QVariantMap entry = option(QString::number(index), node.colorOptions[index].title);
            entry.insert(QStringLiteral("colorHex"), hexString(node.colorOptions[index].color));
            options << entry;
        }
        row.insert(QStringLiteral("options"), options);
        // The row reports its choice under its key while it shows the one under its option key:
        // only the key it shows may be set, so what is stored is what it shows.
        if (node.key == node.optionKey)
            allowChoices(node.key, qint64(node.colorOptions.size()));
        break;
    }
    case Kind::themeStyle:
    case Kind::multipleChoice:
        type(node.kind == Kind::themeStyle ? "themeStyle" : "multipleChoice");
        row.insert(QStringLiteral("value"), Defaults::integerFor(Defaults::Key(node.key)));
        row.insert(QStringLiteral("options"), labelledOptions(node.optionLabels));
        allowChoices(node.key, node.optionLabels.size());
        break;
    case Kind::value:
        type("value");
        row.insert(QStringLiteral("value"), node.value);
        break;
    case Kind::action:
        type("action");
        row.insert(QStringLiteral("enabled"), node.enabled);
        // A disabled row is still sent and drawn, but has no entry here, so action() returns an
        // empty function for its id.
        if (node.action && node.enabled)
            actions_.insert(id, node.action);
        break;
    case Kind::actionPair: {
        type("actionPair");
        std::vector<PreferenceNodePtr> pair;
        // Keeps the first two action children in order. Anything else, a third action included, is
        // neither sent nor registered.
        for (const PreferenceNodePtr& child : node.children)
            if (child && child->kind == Kind::action && pair.size() < 2)
                pair.push_back(child);
        row.insert(QStringLiteral("children"), serializePreferences(pair, prompts));
        break;
    }
    case Kind::naming: {
        type("naming");
        row.insert(QStringLiteral("value"), node.value);
        // Copied into the action below, which can run long after the reference to the node has
        // ended.
        const QString current = node.value;
        // The rows with a prompt are recognised by their localized title, so the code that makes
        // them has to use the same string key and table. A recognised row whose prompt is empty
        // gets no action at all; its own node.action is not used instead.
        if (node.title == VeskKitCore::localizedString(QStringLiteral("Multipeer.PeerName"), QStringLiteral("Multipeer"))) {
            row.insert(QStringLiteral("textInput"), true);
            if (prompts.askForPeerName)
                actions_.insert(id, [ask = prompts.askForPeerName, current] { ask(current); });
        } else if (node.title == VeskKitCore::localizedString(QStringLiteral("Location"), QStringLiteral("Metadata"))) {
            if (prompts.chooseLibraryFolder)
                actions_.insert(id, prompts.chooseLibraryFolder);
        } else if (node.action) {
            actions_.insert(id, node.action);
        }
        break;
    }
    case Kind::info:
        type("info");
        // Replaces the description inserted above, if the node had one. The symbol's name travels
        // as the label of a single option.
        row.insert(QStringLiteral("description"), node.paragraph);
        row.insert(QStringLiteral("options"), QVariantList{option(QStringLiteral("symbol"), node.symbolName.value_or(QString()))});
        break;
    case Kind::connection: {
        type("connection");
        row.insert(QStringLiteral("value"), node.status ? node.status() : false);
        row.insert(QStringLiteral("description"), node.subtitle ? node.subtitle() : QString());
        if (node.icon)
            if (const auto icon = pngBase64(*node.icon)) {
                QVariantMap entry = option(QStringLiteral("icon"), QString());
                entry.insert(QStringLiteral("colorHex"), *icon);
                row.insert(QStringLiteral("options"), QVariantList{entry});
            }
        // Registered even if both functions are empty, so a connection row can always be
        // activated. Both are captured by copy, which frees the action from the lifetime of the
        // node and the prompts, and resend runs only once manage has returned.
        actions_.insert(id, [manage = node.manage, resend = prompts.resend] {
            if (manage)
                manage();
            if (resend)
                resend();
        });
        break;
    }
    case Kind::syncedPeer: {
        type("syncedPeer");
        QVariantMap entry = option(QStringLiteral("icon"), node.deviceSymbolName);
        entry.insert(QStringLiteral("colorHex"), QString());
        row.insert(QStringLiteral("options"), QVariantList{entry});
        row.insert(QStringLiteral("value"), node.value);
        if (node.action)
            actions_.insert(id, node.action);
        break;
    }
    case Kind::other:
    case Kind::screen:
    case Kind::conditional: // a resolved tree holds none
        // Leaves no row, action or settable key behind; serializePreferences skips the missing
        // result.
        return std::nullopt;
    }
    return row;
}

// Checks the key, then that the value is a whole number, then its range. The result is normalised:
// for a switch both true and 1 come back as 1, and for a pop-up of four entries 3 is accepted
// while 4 and -1 are refused.
std::optional<SettingsDescription::Change> SettingsDescription::acceptChange(const QString& key, const QVariant& value) const
{
    const auto found = settable_.constFind(key);
    if (found == settable_.constEnd())
        return std::nullopt;
    const std::optional<qint64> number = integerValue(value);
    if (!number || *number < 0 || *number >= found->choices)
        return std::nullopt;
    return Change{found->type, key, *number};
}

QString SettingsDescription::hexString(const QColor& color)
{
    // NaN passes through std::clamp unchanged and casting it to int is undefined, hence the test
    // first. Clamping before scaling keeps each component within two hex digits: 0.5 gives 127.5,
    // cut to 127, written "7F".
    const auto component = [](float value) {
        if (!std::isfinite(value))
            return 0;
        return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
    };
    return QStringLiteral("#%1%2%3")
        .arg(component(color.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(color.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(color.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Grows a prefix one grapheme at a time and keeps the longest that meets both limits. Sixty ASCII
// letters fit as 60 bytes, but of forty two-byte letters only 31 are kept (62 bytes), as the next
// would make 64.
QString SettingsDescription::peerName(const QString& answer)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, answer);
    qsizetype cut = 0;
    int characters = 0;
    while (characters < peerNameCharacterLimit) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0)
            break;
        // Measures the whole prefix in UTF-8, since the string's own length counts UTF-16 units.
        // If the very first character is already too long, for instance through many combining
        // marks, the result is empty.
        if (answer.left(next).toUtf8().size() > peerNameByteLimit)
            break;
        cut = next;
        ++characters;
    }
    return answer.left(cut);
}

} // namespace Tolva
