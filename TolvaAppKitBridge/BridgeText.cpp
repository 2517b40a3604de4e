/*
 * Looks a key up in JSON string tables held as Qt resources, going from the most specific language
 * to English, and parses each table once.
 */
#include "TolvaAppKitBridge/BridgeText.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace TolvaBridge {

namespace {

// Parsed tables by "<language>/<table>"; main thread only, like the rest of the plug-in.
QHash<QString, QJsonObject>& tables()
{
    static QHash<QString, QJsonObject> parsed;
    return parsed;
}

// The reference points into the shared hash and may dangle after the next insertion, so read from
// it before asking for another table.
const QJsonObject& table(const QString& language, const QString& name)
{
    const QString id = language + QLatin1Char('/') + name;
    auto found = tables().find(id);
    if (found == tables().end()) {
        QJsonObject object;
        QFile file(QStringLiteral(":/strings/%1/%2.json").arg(language, name));
        if (file.open(QIODevice::ReadOnly))
            object = QJsonDocument::fromJson(file.readAll()).object();
        // A missing or unreadable file is stored as an empty object too, so it isn't tried again.
        found = tables().insert(id, object);
    }
    return *found;
}

} // namespace

QString text(const QString& key, const QString& tableName, const QString& fallback)
{
    const QString name = QLocale().name();
    // For de_DE this gives de_DE, de, en; for en_US the second en is dropped.
    QStringList languages{name, name.section(QLatin1Char('_'), 0, 0), QStringLiteral("en")};
    languages.removeDuplicates();
    for (const QString& language : languages) {
        const QJsonValue value = table(language, tableName).value(key);
        if (value.isString())
            return value.toString();
    }
    return fallback.isEmpty() ? key : fallback;
}

} // namespace TolvaBridge
