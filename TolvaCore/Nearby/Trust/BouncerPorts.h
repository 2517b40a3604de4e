#pragma once

#include "TolvaCore/Nearby/Trust/MessageKind.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva::Multipeer {

// One confirmation the bouncer asks of the local user. Titles and messages are localisation keys;
// `displayName` fills a title's placeholder and `pairingCode`, when set, is shown prominently: the user
// compares it with the other screen before accepting.
struct AlertButton {
    QString title;
    std::function<void()> action;
};

struct AlertDefinition {
    QString title = QStringLiteral("Alert Title");
    QString message = QStringLiteral("Alert Message");
    QString displayName;
    // Fill the message's placeholders, in order.
    QStringList messageArguments;
    QString pairingCode;
    QString primaryTitle = QStringLiteral("Primary");
    std::function<void()> primaryActions;
    // Shown after the primary button, in order.
    std::vector<AlertButton> otherButtons;
    QString cancelTitle = QStringLiteral("Cancel");
    std::function<void()> cancelActions;
    // The certificate's fingerprint of the device asked about: its short form is shown beside the name it
    // announces (which any device may choose), and its questions go when it does. Empty: none.
    QString fingerprint;
};

// How the bouncer shows a confirmation; the window's implementation runs the chosen action on the
// main thread.
class BouncerPrompts {
public:
    virtual ~BouncerPrompts() = default;
    virtual void present(AlertDefinition alert) = 0;
    // Closes a confirmation with that title if one is shown; its buttons' actions do not run.
    virtual void dismiss(const QString& title) { (void)title; }
    // Closes every confirmation about the device of this fingerprint: it has gone, and an answer would
    // reach no one. Their buttons' actions do not run.
    virtual void dismissFor(const QString& fingerprint) { (void)fingerprint; }
    // Closes the question of that title about that device only; its buttons' actions do not run.
    virtual void dismissQuestion(const QString& title, const QString& fingerprint)
    {
        (void)title;
        (void)fingerprint;
    }
};

// How the transport's parts reach a device: control messages, with or without an argument, and data
// (frames, images). Any thread; what one thread sends to a device arrives in that order.
class PeerMessenger {
public:
    virtual ~PeerMessenger() = default;
    virtual void send(MessageKind kind, const Peer& peer) = 0;
    virtual void sendWith(MessageKind kind, const QString& argument, const Peer& peer) = 0;
    virtual void sendData(QByteArray data, const Peer& peer) = 0;
};

// The trust parts' two ways out, held weakly: messages to a device and questions to the user. Either
// is dropped once its receiver is gone.
class TrustOutlets {
public:
    TrustOutlets(std::weak_ptr<PeerMessenger> messenger, std::weak_ptr<BouncerPrompts> prompts)
        : messenger_(std::move(messenger)), prompts_(std::move(prompts))
    {
    }

    void send(MessageKind kind, const Peer& peer) const
    {
        if (const std::shared_ptr<PeerMessenger> messenger = messenger_.lock())
            messenger->send(kind, peer);
    }
    void present(AlertDefinition alert) const
    {
        if (const std::shared_ptr<BouncerPrompts> prompts = prompts_.lock())
            prompts->present(std::move(alert));
    }
    void dismissQuestion(const QString& title, const QString& fingerprint) const
    {
        if (const std::shared_ptr<BouncerPrompts> prompts = prompts_.lock())
            prompts->dismissQuestion(title, fingerprint);
    }

private:
    std::weak_ptr<PeerMessenger> messenger_;
    std::weak_ptr<BouncerPrompts> prompts_;
};

} // namespace Tolva::Multipeer
