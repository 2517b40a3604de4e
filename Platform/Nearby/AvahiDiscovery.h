#pragma once

#include "Platform/Nearby/ServiceDiscovery.h"

#include <memory>

namespace Tolva::Nearby {

class TransportExecutor;

// DNS-SD through the Avahi daemon (libavahi-client on a threaded poll). Without a daemon it reports
// `unavailable` and stays quiet: only devices added by address are reached then. Calls and reports
// belong to the transport thread; Avahi's own thread hands every report over to it.
class AvahiDiscovery final : public ServiceDiscovery {
public:
    static constexpr const char* serviceType = "_tolva-library._tcp";

    AvahiDiscovery(TransportExecutor& executor, Handlers handlers);
    ~AvahiDiscovery() override;

    void start(const QString& name, quint16 port, const QMap<QString, QString>& txt) override;
    void stop() override;

    struct Poll;

private:
    TransportExecutor& executor_;
    std::shared_ptr<Handlers> handlers_;
    std::unique_ptr<Poll> poll_;
};

} // namespace Tolva::Nearby
