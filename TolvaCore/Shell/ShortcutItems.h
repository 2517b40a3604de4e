#pragma once

#include <QString>

#include <functional>

namespace Tolva::ShortcutItems {

// The desktop entry's actions ("Search Music", "Shuffle All", "Resume", "Pause", "Next"), which reach
// the running program as "--shortcut=<type>".
enum class Action { none, searchMusic, shufflePlayAll, play, pause, skipToNext };

struct Decision {
    Action action = Action::none;
    bool handled = false;
};

struct Moment {
    bool launched = false;      // the library and player exist
    bool libraryEmpty = true;
    bool hasCurrentSong = false;
};

// Types compare without regard to case: "searchMusic", "shufflePlayAll", "resumePlaying", "pause",
// "playNext". Nothing happens before the launch finished or on an empty library.
Decision decide(const QString& type, const Moment& moment);

// The type of an argument "--shortcut=<type>", or an empty text.
QString typeOfArgument(const QString& argument);

// What the actions drive; the program hands in its window and player. Main thread.
struct Performers {
    std::function<void()> searchMusic;
    std::function<void()> shufflePlayAll;
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> skipToNext;
};

// Runs the decided action; false when nothing ran.
bool perform(const Decision& decision, const Performers& performers);

} // namespace Tolva::ShortcutItems
