#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace Tolva::Multipeer {

// What this device tells others about itself: in its DNS-SD TXT record, and in the hello that opens each
// session (so a device reached by address learns the same).
struct Announcement {
    QString displayName;
    QString uuid;        // the sharing identifier; "nil" when none is stored
    QString deviceType;
    QString fingerprint; // of this device's certificate; a peer pins it when it connects
    quint16 port = 0;    // where this device takes sessions
};

// The capability keys, plus the certificate fingerprint and the session port.
QMap<QString, QString> discoveryRecord(const Announcement& announcement);

// A device from its record: none without "uuid" or "deviceType", or with a "fingerprint" that is not
// one. The fingerprint is only a claim here; the session pinned to it proves it.
std::optional<Peer> peerFromRecord(const QString& displayName, const QMap<QString, QString>& record);

// The first message of every session, both ways: "TOLH" and a JSON object of the record and the name;
// never longer than this.
inline constexpr qsizetype maximumHelloSize = 4096;
QByteArray encodeHello(const Announcement& announcement);
// The device that opened the session, known by the certificate it presented there; none when the bytes
// are no hello, or claim another certificate.
std::optional<Peer> peerFromHello(QByteArrayView bytes, const QString& sessionFingerprint);
// The session port a hello announced; 0 when none.
quint16 helloPort(QByteArrayView bytes);

} // namespace Tolva::Multipeer
