/*
 * Makes the nodes of the settings tree and holds the small helpers for text, stored switches,
 * dates and colours that go with them. The makers all go through node(), which sets kind, title
 * and key, and then fill in the fields their kind needs. Each call gives a new shared node, so
 * callers may change it freely before handing it on.
 */
#include "TolvaCore/Shell/SettingsTreeNodes.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLocale>

namespace Tolva::SettingsTreeNodes {

QString text(const char* key, const char* table)
{
    return VeskKitCore::localizedString(key, table);
}

PreferenceNodePtr node(Kind kind, const QString& title, const QString& key)
{
    auto made = std::make_shared<PreferenceNode>();
    made->kind = kind;
    made->title = title;
    made->key = key;
    return made;
}

// Without a description the field stays nullopt, which is distinct from an empty text.
PreferenceNodePtr group(const QString& title, std::vector<PreferenceNodePtr> children, std::optional<QString> description)
{
    auto made = node(Kind::group, title);
    made->children = std::move(children);
    made->description = std::move(description);
    return made;
}

// The kind stays Kind::group: a section is a group with a symbol and a colour, so the kind alone
// does not tell the two apart.
PreferenceNodePtr section(const QString& title, const char* symbol, const QColor& color, std::vector<PreferenceNodePtr> children)
{
    auto made = group(title, std::move(children));
    made->symbolName = QString::fromLatin1(symbol);
    made->iconColor = color;
    return made;
}

// Only the key of the setting is stored, not its current value. Keys are read as Latin-1, so they
// should stay plain ASCII.
PreferenceNodePtr toggle(const QString& title, const char* key, std::optional<QString> description)
{
    auto made = node(Kind::boolean, title, QString::fromLatin1(key));
    made->description = std::move(description);
    return made;
}

PreferenceNodePtr choice(const QString& title, const char* key, QStringList labels)
{
    auto made = node(Kind::multipleChoice, title, QString::fromLatin1(key));
    made->optionLabels = std::move(labels);
    return made;
}

// An empty callback becomes one that does nothing, but the row is not disabled for it: enabled
// comes from the argument alone.
PreferenceNodePtr action(const QString& title, std::function<void()> run, bool enabled, bool destructive)
{
    auto made = node(Kind::action, title);
    made->action = orNothing(std::move(run));
    made->enabled = enabled;
    made->destructive = destructive;
    return made;
}

PreferenceNodePtr value(const QString& title, const QString& shown)
{
    auto made = node(Kind::value, title);
    made->value = shown;
    return made;
}

PreferenceNodePtr screen(const QString& title, PreferenceNode::Screen which, const QString& argument)
{
    auto made = node(Kind::screen, title);
    made->screen = which;
    made->screenArgument = argument;
    return made;
}

// The getter is stored without being called, so its conditions are not evaluated here.
PreferenceNodePtr conditional(std::function<PreferenceNodePtr()> getter)
{
    auto made = node(Kind::conditional, {});
    made->getter = std::move(getter);
    return made;
}

// The result has a target in either case, so calling it cannot throw std::bad_function_call.
std::function<void()> orNothing(std::function<void()> run)
{
    return run ? std::move(run) : [] {};
}

bool isOn(const char* key)
{
    return VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QString::fromLatin1(key)));
}

// Uses the default locale. Date and time are formatted apart and joined by a space, in the time
// zone the value already carries.
QString shortDateTime(const QDateTime& date)
{
    const QLocale locale;
    return locale.toString(date.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(date.time(), QLocale::ShortFormat);
}

// Components run from 0 to 1: 0.761 is about 194 of 255.
QColor leafGreen() { return QColor::fromRgbF(0.0f, 0.761f, 0.0f); }
QColor yellow() { return QColor::fromRgbF(1.0f, 0.702f, 0.0f); }
QColor orange() { return QColor::fromRgbF(1.0f, 0.412f, 0.122f); }
QColor strawberry() { return QColor::fromRgbF(1.0f, 0.176f, 0.333f); }
QColor purple() { return QColor::fromRgbF(91.0f / 255, 84.0f / 255, 232.0f / 255); }
QColor systemBlue() { return QColor::fromRgbF(0.0f, 0.478f, 1.0f); }

} // namespace Tolva::SettingsTreeNodes
