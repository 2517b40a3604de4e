#pragma once

#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva::FileServer::Settings {

// The user's switch: the server runs while it is on (off unless the user turned it on).
inline const VeskKitCore::Defaults::Key& enabledKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("fileServerEnabled"));
    return key;
}
// The port listened on; 0 or none means the default, 4242.
inline const VeskKitCore::Defaults::Key& portKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("fileServerPort"));
    return key;
}
// The most bytes one upload may send; 0 or none means the default, 4 GiB.
inline const VeskKitCore::Defaults::Key& uploadLimitKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("fileServerUploadLimit"));
    return key;
}

inline quint16 port()
{
    const qint64 stored = VeskKitCore::Defaults::integerFor(portKey());
    return stored > 0 && stored <= 65535 ? static_cast<quint16>(stored) : HttpFileServer::defaultPort;
}

inline qint64 uploadLimit()
{
    const qint64 stored = VeskKitCore::Defaults::integerFor(uploadLimitKey());
    return stored > 0 ? stored : HttpFileServer::defaultUploadLimit;
}

} // namespace Tolva::FileServer::Settings
