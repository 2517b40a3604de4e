/*
 * Turns certificate fingerprints into text that users can compare or recognise: a six-digit code
 * for two devices and a short form for one, which also labels device names. Anything that is not a
 * fingerprint yields an empty string, and deviceName relies on that to fall back to the bare name.
 */
#include "TolvaCore/Nearby/Trust/PairingCode.h"

#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"

#include <QCryptographicHash>

#include <algorithm>

namespace Tolva::Multipeer {

QString pairingCode(const QString& fingerprintA, const QString& fingerprintB)
{
    if (!Nearby::isFingerprint(fingerprintA) || !Nearby::isFingerprint(fingerprintB))
        return {};
    // Sorting first makes the hash independent of argument order: (A, B) and (B, A) feed it the
    // same bytes.
    const auto [low, high] = std::minmax(fingerprintA, fingerprintB);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("tolva-pairing-code\n");
    hash.addData(QByteArray::fromHex(low.toLatin1()));
    hash.addData(QByteArray::fromHex(high.toLatin1()));
    const QByteArray digest = hash.result();
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<quint8>(digest[i]);
    // The remainder is padded to six places, so 42 reads 000042.
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
}

QString shortFingerprint(const QString& fingerprint)
{
    if (!Nearby::isFingerprint(fingerprint))
        return {};
    const QString digits = fingerprint.toUpper();
    return digits.left(4) + u' ' + digits.mid(4, 4);
}

QString deviceName(const QString& displayName, const QString& fingerprint)
{
    const QString shortForm = shortFingerprint(fingerprint);
    if (shortForm.isEmpty())
        return displayName;
    return displayName.trimmed().isEmpty() ? shortForm : QStringLiteral("%1 (%2)").arg(displayName, shortForm);
}

} // namespace Tolva::Multipeer
