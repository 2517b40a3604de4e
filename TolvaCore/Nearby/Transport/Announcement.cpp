/*
 * Turns an Announcement into the string map of the discovery record and into the bytes of a hello,
 * and reads a Peer back from either. A hello is the same record with the name added, written as
 * JSON behind a magic. On arrival it is reduced to a string map again, so the checks in
 * peerFromRecord cover both ways a device can be learnt of.
 */
#include "TolvaCore/Nearby/Transport/Announcement.h"

#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Tolva::Multipeer {
namespace {

const QByteArray helloMagic = QByteArrayLiteral("TOLH");
const QString nameKey = QStringLiteral("name");
const QString fingerprintKey = QStringLiteral("fingerprint");
const QString portKey = QStringLiteral("port");

QJsonObject helloObject(QByteArrayView bytes)
{
    // The limit counts the magic too, and is checked before any JSON is parsed. Bad magic, bad
    // JSON and a JSON array all give an empty object, which the callers read as no hello.
    if (!bytes.startsWith(helloMagic) || bytes.size() > maximumHelloSize)
        return {};
    return QJsonDocument::fromJson(bytes.sliced(helloMagic.size()).toByteArray()).object();
}

} // namespace

QMap<QString, QString> discoveryRecord(const Announcement& announcement)
{
    const QString yes = QStringLiteral("true");
    return {
        {QStringLiteral("uuid"), announcement.uuid.isEmpty() ? QStringLiteral("nil") : announcement.uuid},
        {QStringLiteral("deviceType"), announcement.deviceType},
        {QStringLiteral("canUseDownloader"), yes},
        {QStringLiteral("wireFormat"), QStringLiteral("v2")},
        {QStringLiteral("supportsPush"), yes},
        {QStringLiteral("supportsManifest"), yes},
        {QStringLiteral("syncV2"), yes},
        {fingerprintKey, announcement.fingerprint},
        {portKey, QString::number(announcement.port)},
    };
}

std::optional<Peer> peerFromRecord(const QString& displayName, const QMap<QString, QString>& record)
{
    if (!record.contains(QStringLiteral("uuid")) || !record.contains(QStringLiteral("deviceType")))
        return std::nullopt;
    const QString fingerprint = record.value(fingerprintKey);
    if (!Nearby::isFingerprint(fingerprint))
        return std::nullopt;
    const QString yes = QStringLiteral("true");
    Peer peer;
    peer.displayName = displayName;
    peer.uuid = record.value(QStringLiteral("uuid"));
    peer.fingerprint = fingerprint;
    peer.deviceType = record.value(QStringLiteral("deviceType"));
    // Presence alone counts here, whatever the value, while the flags below need their exact text.
    peer.canUseDownloader = record.contains(QStringLiteral("canUseDownloader"));
    peer.supportsWireFormatV2 = record.value(QStringLiteral("wireFormat")) == QStringLiteral("v2");
    peer.supportsPush = record.value(QStringLiteral("supportsPush")) == yes;
    peer.supportsManifest = record.value(QStringLiteral("supportsManifest")) == yes;
    peer.supportsSyncV2 = record.value(QStringLiteral("syncV2")) == yes;
    return peer;
}

QByteArray encodeHello(const Announcement& announcement)
{
    QJsonObject object;
    const QMap<QString, QString> record = discoveryRecord(announcement);
    for (auto entry = record.cbegin(); entry != record.cend(); ++entry)
        object.insert(entry.key(), entry.value());
    object.insert(nameKey, announcement.displayName);
    return helloMagic + QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Peer> peerFromHello(QByteArrayView bytes, const QString& sessionFingerprint)
{
    const QJsonObject object = helloObject(bytes);
    QMap<QString, QString> record;
    for (auto entry = object.constBegin(); entry != object.constEnd(); ++entry) {
        // Values that are not strings are dropped, so they count as missing.
        if (entry.value().isString())
            record.insert(entry.key(), entry.value().toString());
    }
    // The session's certificate decides who the peer is; the hello may only repeat it. Requiring
    // the name also turns away the empty object of a failed parse.
    if (record.value(fingerprintKey) != sessionFingerprint || !record.contains(nameKey))
        return std::nullopt;
    return peerFromRecord(record.value(nameKey), record);
}

quint16 helloPort(QByteArrayView bytes)
{
    // Parsed wider than a port so that the range check sees an overflow: "70000" gives 0, where a
    // bare cast would give 4464. Text that is no number gives 0 as well.
    const uint port = helloObject(bytes).value(portKey).toString().toUInt();
    return port <= 65535 ? static_cast<quint16>(port) : 0;
}

} // namespace Tolva::Multipeer
