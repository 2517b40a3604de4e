#pragma once

#include <QString>

namespace Tolva::Multipeer {

// The six digits both users compare before a pairing or trust holds: derived from both certificates'
// fingerprints in an order neither side chooses, so both screens show the same code and a device in
// the middle, which cannot present either certificate, makes them differ. Empty unless both are
// fingerprints.
QString pairingCode(const QString& fingerprintA, const QString& fingerprintB);

// A fingerprint as people read it beside a name: its first eight hex digits in two groups of four
// ("1A2B 3C4D"); empty unless it is a fingerprint.
QString shortFingerprint(const QString& fingerprint);

// How the program names a device to its user: the name it announces (any device may choose any) beside
// its certificate's short form; the short form alone for a blank name, the name alone without one.
QString deviceName(const QString& displayName, const QString& fingerprint);

} // namespace Tolva::Multipeer
