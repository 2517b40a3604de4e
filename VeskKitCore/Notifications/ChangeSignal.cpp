/*
 * Emits changed() directly or through a coalesced call that runs announce(), so both ways pass the
 * same main-thread assertion.
 */
#include "VeskKitCore/Notifications/ChangeSignal.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace VeskKitCore {

ChangeSignal::ChangeSignal(QObject* parent)
    : QObject(parent), nextTurn_([this] { announce(); })
{
}

void ChangeSignal::announce()
{
    TOLVA_ASSERT_MAIN_THREAD();
    emit changed();
}

void ChangeSignal::announceNextTurn() const
{
    nextTurn_.request();
}

} // namespace VeskKitCore
