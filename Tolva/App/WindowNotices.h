#pragma once

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QPointer>

#include <vector>

namespace Tolva {

class NoticeStack;

// Puts what the program must tell the user into the main window's notice stack: every notice posted
// ("Tolva notice posted."), every change the library could not store ("Library write failed."), a song
// the player could not play and a loudness it could not write (each also logged).
// Both arrive on the main thread, where the stack lives.
class WindowNotices {
public:
    explicit WindowNotices(NoticeStack& stack);

private:
    QPointer<NoticeStack> stack_;
    std::vector<VeskKitCore::NotificationObservation> observations_;
};

} // namespace Tolva
