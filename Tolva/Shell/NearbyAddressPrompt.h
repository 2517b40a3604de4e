#pragma once

#include "Platform/Nearby/PeerAddress.h"

#include <functional>

class QInputDialog;
class QWidget;

namespace Tolva::NearbyAddressPrompt {

// Asks, window-modal over `parent` and without waiting, for a device to reach by address where
// discovery cannot ("host", "host:port" or "[v6]:port"; the port left out is `defaultPort`). A text that
// is no address says so and asks again; `add` gets the address once one is given. The dialog is
// returned; it deletes itself once closed for good. GUI thread.
QInputDialog* open(QWidget* parent, quint16 defaultPort, std::function<void(const Nearby::PeerAddress&)> add);

} // namespace Tolva::NearbyAddressPrompt
