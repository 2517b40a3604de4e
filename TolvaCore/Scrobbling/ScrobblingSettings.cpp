/*
 * Names the stored settings for scrobbling and reads them into the client's credentials, replacing
 * unusable values with built-in ones. Values are read afresh on each call, so a change shows at
 * the next one.
 */
#include "TolvaCore/Scrobbling/ScrobblingSettings.h"

namespace Tolva::Scrobbling::Settings {
namespace {

using Key = VeskKitCore::Defaults::Key;

QString stringOr(const Key& key, const QString& fallback)
{
    const std::optional<QString> stored = VeskKitCore::Defaults::stringFor(key);
    // A value of spaces counts as not set, and stray spaces around a pasted key are cut off.
    return stored && !stored->trimmed().isEmpty() ? stored->trimmed() : fallback;
}

QUrl httpsOr(const Key& key, const QString& fallback)
{
    const QUrl stored(stringOr(key, fallback));
    return stored.isValid() && stored.scheme() == QLatin1String("https") && !stored.host().isEmpty() ? stored : QUrl(fallback);
}

} // namespace

// syncedDefaultsKeys() lists this same string, so a rename must be made in both places.
const Key& userName()
{
    static const Key key(QStringLiteral("last.fm-username"));
    return key;
}

const Key& apiKey()
{
    static const Key key(QStringLiteral("Last.fm API key"));
    return key;
}

const Key& apiSecret()
{
    static const Key key(QStringLiteral("Last.fm shared secret"));
    return key;
}

const Key& apiAddress()
{
    static const Key key(QStringLiteral("Last.fm API address"));
    return key;
}

const Key& approvalPage()
{
    static const Key key(QStringLiteral("Last.fm approval page"));
    return key;
}

Credentials credentials()
{
    return {stringOr(apiKey(), QStringLiteral("5b053d36b8176c33b6eeb83f800b9d76")),
            stringOr(apiSecret(), QStringLiteral("c337b1775ba41be8629d6ad9078de217")),
            httpsOr(apiAddress(), QStringLiteral("https://ws.audioscrobbler.com/2.0/")),
            httpsOr(approvalPage(), QStringLiteral("https://www.last.fm/api/auth/"))};
}

} // namespace Tolva::Scrobbling::Settings
