#pragma once

#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Transport/MultipeerCommunicator.h"
#include "TolvaCore/Nearby/Transport/ReceiveDispatch.h"

#include "TrustFixture.h"

#include "Support/EventLoop.h"

#include <memory>
#include <vector>

namespace NearbyTest {

// Loaded sanitizer builds can take seconds over a handshake; nothing waits that long when it works.
inline constexpr std::chrono::milliseconds slowMachineTimeout = std::chrono::seconds(30);

// A user who answers every prompt at once, pressing the primary button or cancel as told.
struct AnsweringUser final : Tolva::Multipeer::BouncerPrompts {
    void present(Tolva::Multipeer::AlertDefinition alert) override
    {
        seen.push_back(alert);
        const auto action = accepts ? alert.primaryActions : alert.cancelActions;
        if (action)
            action();
    }
    void dismissFor(const QString& fingerprint) override { dismissedFor.push_back(fingerprint); }
    bool accepts = true;
    std::vector<Tolva::Multipeer::AlertDefinition> seen;
    std::vector<QString> dismissedFor; // the devices whose questions were closed as they went
};

// Whatever the trust parts hand on, kept.
struct KeptTargets final : Tolva::Multipeer::ReceiveTargets {
    void frame(const Tolva::Multipeer::Peer&, Tolva::Multipeer::MessageClass, const QByteArray& bytes) override
    {
        frames.push_back(bytes);
    }
    void image(const Tolva::Multipeer::Peer&, const QUrl&, const QByteArray&) override {}
    void artworkRequested(const Tolva::Multipeer::Peer&, const QUrl&) override {}
    void downloadURLRequested(const Tolva::Multipeer::Peer&) override {}
    void stoppedBrowsing(const Tolva::Multipeer::Peer&) override {}
    void message(const Tolva::Multipeer::Peer&, const Tolva::Multipeer::TextMessage& message) override
    {
        messages.push_back(message);
    }
    std::vector<QByteArray> frames;
    std::vector<Tolva::Multipeer::TextMessage> messages;
};

// One whole device on loopback: its identity, trust parts and transport, without DNS-SD.
struct NearbyDevice : TrustParts {
    // A device announcing the identifier given, or one of its own.
    explicit NearbyDevice(const QString& name, const QString& announced = {})
        : identity(Tolva::Nearby::makeDeviceIdentity(name)),
          uuid(announced.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : announced)
    {
        communicator = std::make_shared<Tolva::Multipeer::MultipeerCommunicator>(
            identity,
            Tolva::Multipeer::MultipeerCommunicator::Options{name, uuid, QStringLiteral("Desktop"), 0, false, slowMachineTimeout, {}},
            Tolva::Multipeer::MultipeerCommunicator::Handlers{
                [this](const Tolva::Multipeer::Peer& from, const QByteArray& bytes) { dispatch->receive(from, bytes); },
                [this](const Tolva::Multipeer::Peer& from) { dispatch->forget(from); },
                {},
                {},
                {},
                {},
                {},
                {}});
        bouncer = std::make_shared<Tolva::Multipeer::MultipeerBouncer>(auth, identity.fingerprint, communicator, user);
        dispatch = std::make_unique<Tolva::Multipeer::ReceiveDispatch>(auth, bouncer, communicator, targets);
    }

    quint16 start()
    {
        quint16 port = 0;
        communicator->start([&](quint16 p) { port = p; });
        TestSupport::processEventsUntil([&] { return port != 0; }, slowMachineTimeout);
        return port;
    }

    std::optional<Tolva::Multipeer::Peer> peer(const QString& fingerprint) const
    {
        return communicator->peer(fingerprint);
    }

    Tolva::Nearby::DeviceIdentity identity;
    QString uuid;
    std::shared_ptr<AnsweringUser> user = std::make_shared<AnsweringUser>();
    std::shared_ptr<KeptTargets> targets = std::make_shared<KeptTargets>();
    std::shared_ptr<Tolva::Multipeer::MultipeerCommunicator> communicator;
    std::shared_ptr<Tolva::Multipeer::MultipeerBouncer> bouncer;
    std::unique_ptr<Tolva::Multipeer::ReceiveDispatch> dispatch;
};

} // namespace NearbyTest
