#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QCryptographicHash>
#include <QUuid>

namespace NearbyTest {

// A device known by a fingerprint made from its name, announcing a fixed identifier made from it too.
inline Tolva::Multipeer::Peer peer(const QString& name)
{
    Tolva::Multipeer::Peer p;
    p.displayName = name;
    p.fingerprint = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    p.uuid = QUuid::createUuidV5(QUuid(), name).toString(QUuid::WithoutBraces).toUpper();
    return p;
}

// The same announced identifier under another certificate.
inline Tolva::Multipeer::Peer impostor(const Tolva::Multipeer::Peer& of, const QString& name)
{
    Tolva::Multipeer::Peer p = peer(name);
    p.uuid = of.uuid;
    p.displayName = of.displayName;
    return p;
}

} // namespace NearbyTest
