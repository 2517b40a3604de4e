/*
 * Builds the trust side of one device for a test, with recorders in place of the network and the
 * user. The home comes first, then the list, sessions and logger, then the authorisation manager
 * over those three, and last the bouncer, which gets that manager and both recorders. A test acts
 * on the bouncer or the manager, then reads messages and prompts from the recorders and audit
 * entries from the logger. Base classes and members are constructed in the order written and
 * destroyed in reverse, so that order has to stay.
 */
#pragma once

#include "TolvaCore/Nearby/Trust/IdentifierList.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuditLogger.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"
#include "TolvaCore/Nearby/Trust/MultipeerBouncer.h"
#include "TolvaCore/Nearby/Trust/SessionManager.h"

#include "TrustTestSupport.h"

#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace NearbyTest {

struct RecordingMessenger final : Tolva::Multipeer::PeerMessenger {
    void send(Tolva::Multipeer::MessageKind kind, const Tolva::Multipeer::Peer& peer) override
    {
        sent.emplace_back(kind, peer.fingerprint);
    }
    void sendWith(Tolva::Multipeer::MessageKind kind, const QString& argument, const Tolva::Multipeer::Peer& peer) override
    {
        // Recorded in sent as well, so sent holds both kinds of call in order while arguments
        // grows only here. After one send and one sendWith, the argument at index 0 belongs to the
        // message at index 1.
        sent.emplace_back(kind, peer.fingerprint);
        arguments.push_back(argument);
    }
    void sendData(QByteArray data, const Tolva::Multipeer::Peer& peer) override
    {
        // Data goes to its own list and leaves no trace in sent.
        dataSent.emplace_back(peer.fingerprint, std::move(data));
    }
    std::vector<std::pair<Tolva::Multipeer::MessageKind, QString>> sent;
    std::vector<QString> arguments; // of the messages sent with one, in order
    std::vector<std::pair<QString, QByteArray>> dataSent; // by fingerprint
};

struct RecordingPrompts final : Tolva::Multipeer::BouncerPrompts {
    void present(Tolva::Multipeer::AlertDefinition alert) override { alerts.push_back(std::move(alert)); }
    void dismissQuestion(const QString& title, const QString& fingerprint) override { dismissed.emplace_back(title, fingerprint); }
    std::vector<Tolva::Multipeer::AlertDefinition> alerts;
    std::vector<std::pair<QString, QString>> dismissed; // title, fingerprint
};

// The trust parts of one device: lists, browsing sessions, audit log and the authorisation over them.
struct TrustParts {
    std::vector<Tolva::Multipeer::MultipeerAuditLogger::AuditEntry> audit() const { return logger->entries(); }
    bool audited(Tolva::Multipeer::MultipeerAuditLogger::EventType type, const QString& details) const
    {
        // Both the type and the whole details text have to match; how often the entry occurs is
        // not told.
        for (const auto& entry : audit()) {
            if (entry.eventType == type && entry.details == details)
                return true;
        }
        return false;
    }

    std::shared_ptr<Tolva::Multipeer::IdentifierList> list = std::make_shared<Tolva::Multipeer::IdentifierList>();
    std::shared_ptr<Tolva::Multipeer::SessionManager> sessions = std::make_shared<Tolva::Multipeer::SessionManager>();
    std::shared_ptr<Tolva::Multipeer::MultipeerAuditLogger> logger =
        std::make_shared<Tolva::Multipeer::MultipeerAuditLogger>();
    // This initialiser reads the three pointers above, so auth has to stay declared after them.
    std::shared_ptr<Tolva::Multipeer::MultipeerAuthorizationManager> auth =
        std::make_shared<Tolva::Multipeer::MultipeerAuthorizationManager>(sessions, list, logger);
};

// Made before the trust parts and gone after them, so their saves land in it.
struct HomeForTest {
    TestSupport::TemporaryHome home;
};

// The trust parts of one device, with a user who answers prompts by pressing buttons.
class TrustFixture : public ::testing::Test, protected HomeForTest, protected TrustParts {
protected:
    using Status = Tolva::Multipeer::Status;

    // Kept by its concrete type so that a test can read the records, while the bouncer holds the
    // same object as a messenger.
    std::shared_ptr<RecordingMessenger> messenger = std::make_shared<RecordingMessenger>();
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    const Tolva::Multipeer::Peer self = peer(QStringLiteral("this device"));
    // Declared last because its initialiser uses self, messenger and prompts.
    std::shared_ptr<Tolva::Multipeer::MultipeerBouncer> bouncer =
        std::make_shared<Tolva::Multipeer::MultipeerBouncer>(auth, self.fingerprint, messenger, prompts);
};

} // namespace NearbyTest
