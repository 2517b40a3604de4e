#pragma once

#include <QObject>
#include <QPointer>

namespace Tolva {

class NoticeStack;
class LibraryEvents;
class NoticeEvents;
class PlayerEvents;

// Puts what the program must tell the user into the main window's notice stack: every notice posted
// (through the notice events the launch installed), every change the library could not store (its `writeFailed`), a song the
// player could not play and a loudness it could not write (each also logged).
// All arrive on the main thread, where the stack lives. Without a player (none: no sound system) only
// the notices and the library's failures are shown; without a library, none of its failures.
class WindowNotices {
public:
    WindowNotices(NoticeStack& stack, NoticeEvents& notices, PlayerEvents* player, LibraryEvents* library);

private:
    QPointer<NoticeStack> stack_;
    QObject receiver_; // of the notices', the player's and the library's events; its end ends them
};

} // namespace Tolva
