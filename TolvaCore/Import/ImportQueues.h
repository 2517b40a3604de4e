#pragma once

#include "VeskKitCore/Dispatch/SerialQueue.h"

namespace Tolva::ImportQueues {

// Short background reads of import (a subscription's folder scan, the check for a library folder that
// went missing, reading a playlist file): one queue of our own, made on first use and kept for the
// life of the process.
inline VeskKitCore::SerialQueue& background()
{
    static VeskKitCore::SerialQueue queue(QStringLiteral("tolva.import.background"));
    return queue;
}

} // namespace Tolva::ImportQueues
