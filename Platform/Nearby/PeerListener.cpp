#include "Platform/Nearby/PeerListener.h"

namespace Tolva::Nearby {

PeerListener::PeerListener(TlsCredentials credentials, std::function<void(std::unique_ptr<PeerSession>)> onSession)
    : credentials_(std::move(credentials)), onSession_(std::move(onSession))
{
}

void PeerListener::incomingConnection(qintptr descriptor)
{
    onSession_(PeerSession::accept(descriptor, credentials_));
}

} // namespace Tolva::Nearby
