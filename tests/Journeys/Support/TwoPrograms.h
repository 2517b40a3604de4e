#pragma once

#include "Journey.h"

#include <QTemporaryDir>

#include <memory>

namespace Journeys {

// A row of the window in front whose text contains `text`.
Target rowContaining(const QString& text);
// A control showing `text`, in the window named (the one in front when empty).
Target control(const QString& text, const QString& window = {});

// Two Tolvas on one machine, each in a home of its own: the journey's own ("Receiver") and one beside it
// ("Sender"). Both share from their first start, each on a port of its own, and keep their identities in
// their homes (no Secret Service runs here); they find each other by address and pair by the code both
// screens show.
class TwoProgramsJourney : public Journey {
protected:
    void TearDown() override;

    static void prepareHome(const QString& home, const QString& name, quint16 port);
    static QStringList secretsIn(const QString& home);

    // The sender, importing the folders given, which are listed once `shown` is among its songs.
    JourneyProgram& startSender(const QStringList& folders = {}, const QString& shown = {});
    // The receiver, with the command line given (folders to import).
    JourneyProgram& startReceiver(const QStringList& arguments = {});
    // Where discovery cannot reach, the receiver adds the sender by its address, from the File menu.
    void addSenderByAddress(JourneyProgram& receiver);
    // Both users compare the code and agree.
    void pair(JourneyProgram& receiver, JourneyProgram& sender);
    // The sender's library as its database holds it.
    std::vector<std::vector<QVariant>> senderRows(const QString& sql) const;

    QTemporaryDir senderHome_;
    quint16 senderPort_ = unusedLoopbackPort();
    std::unique_ptr<JourneyProgram> sender_;
};

} // namespace Journeys
