/*
 * Turns a shortcut argument into an action and runs it. typeOfArgument takes out the type, decide
 * maps it and the given moment to a decision, and perform calls the matching callback; nothing is
 * remembered between the steps.
 */
#include "TolvaCore/Shell/ShortcutItems.h"

#include <utility>

namespace Tolva::ShortcutItems {

Decision decide(const QString& type, const Moment& moment)
{
    if (!moment.launched || moment.libraryEmpty)
        return {};
    const auto is = [&](const char* name) { return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("searchMusic"))
        return {Action::searchMusic, true};
    if (is("shufflePlayAll"))
        return {Action::shufflePlayAll, true};
    // Without a current song there is nothing to resume, so everything is shuffled instead.
    if (is("resumePlaying"))
        return {moment.hasCurrentSong ? Action::play : Action::shufflePlayAll, true};
    if (is("pause"))
        return {Action::pause, true};
    if (is("playNext"))
        return moment.hasCurrentSong ? Decision{Action::skipToNext, true} : Decision{};
    return {};
}

// "--shortcut=pause" gives "pause". The prefix itself is case-sensitive, and a bare prefix gives
// an empty text just like a foreign argument.
QString typeOfArgument(const QString& argument)
{
    static const QString prefix = QStringLiteral("--shortcut=");
    return argument.startsWith(prefix) ? argument.mid(prefix.size()) : QString();
}

bool perform(const Decision& decision, const Performers& performers)
{
    if (!decision.handled)
        return false;
    const std::pair<Action, const std::function<void()>*> table[] = {
        {Action::searchMusic, &performers.searchMusic}, {Action::shufflePlayAll, &performers.shufflePlayAll},
        {Action::play, &performers.play},               {Action::pause, &performers.pause},
        {Action::skipToNext, &performers.skipToNext}};
    // An unset callback is passed over, which ends in false.
    for (const auto& [action, performer] : table)
        if (action == decision.action && *performer) {
            (*performer)();
            return true;
        }
    return false;
}

} // namespace Tolva::ShortcutItems
