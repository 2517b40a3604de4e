/*
 * Converts sync profiles and their enums to JSON or text and back, strictly on the way in.
 * SyncProfile::fromJson takes an object apart through Reader, whose lookups throw a
 * SyncProfileError naming the key, so a caller gets a complete profile or an exception. Enum names
 * come from tables indexed by the enum's value. Dates pass through toSecond when made by create,
 * when written and when read, so one made by create reads back equal.
 */
#include "TolvaCore/Sync/SyncProfile.h"

#include <QJsonArray>
#include <QTimeZone>

#include <array>
#include <cmath>

namespace Tolva::Sync {

namespace {

// Indexed by the enum's value: each table must keep the order of its enum in the header, so a new
// mode or phase goes at the same position in both. toJson writes the mode's name, so renaming one
// makes stored profiles that use it fail to read.
constexpr std::array modeNames{"mirror", "addOnly", "bidirectionalAdd"};
constexpr std::array modeTitles{"Mirror", "Add Only", "Bidirectional Add"};
constexpr std::array phaseNames{"idle",          "diff",        "importSongs",  "syncMetadata", "syncPlaylists",
                                "deleteExtra",   "sendToRemote", "complete",    "failed"};

// Casts the position found back to the enum: "addOnly" sits at index 1, which is
// SyncMode::addOnly. The comparison is case-sensitive, so "AddOnly" gives nullopt.
template <typename Enum, std::size_t Count>
std::optional<Enum> fromName(const std::array<const char*, Count>& names, const QString& raw)
{
    for (std::size_t index = 0; index < Count; ++index)
        if (raw == QLatin1String(names[index]))
            return static_cast<Enum>(index);
    return std::nullopt;
}

SyncProfileError missing(const char* key)
{
    return SyncProfileError(SyncProfileErrorCode::missingKey, QStringLiteral("Missing key \"%1\"").arg(QLatin1String(key)));
}

SyncProfileError mistyped(const char* key)
{
    return SyncProfileError(SyncProfileErrorCode::wrongType, QStringLiteral("Wrong type for \"%1\"").arg(QLatin1String(key)));
}

// Subtracts the milliseconds of the UTC time of day: 10:15:30.750 becomes 10:15:30.000. The
// written form has no fraction, so without this a date in memory would differ from the same date
// read back.
QDateTime toSecond(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    return utc.addMSecs(-utc.time().msec());
}

QString dateText(const QDateTime& date)
{
    return toSecond(date).toString(Qt::ISODate);
}

// Reads the fields of one profile object.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : object_(object) {}

    // A key that is absent and one that holds null both count as missing, as they do in has().
    QJsonValue required(const char* key) const
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            throw missing(key);
        return value;
    }
    QString string(const char* key) const
    {
        const QJsonValue value = required(key);
        if (!value.isString())
            throw mistyped(key);
        return value.toString();
    }
    QDateTime date(const char* key) const
    {
        // Qt reads a text without a UTC offset as local time; toSecond then brings it to UTC like
        // the others.
        const QDateTime date = QDateTime::fromString(string(key), Qt::ISODate);
        if (!date.isValid())
            throw mistyped(key);
        return toSecond(date);
    }
    bool has(const char* key) const
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    }

private:
    // A reference, not a copy: the object must outlive the Reader. The temporary in
    // SyncSourceScope::fromJson lasts to the end of its statement, long enough for its one lookup.
    const QJsonObject& object_;
};

} // namespace

QString rawValue(SyncMode mode)
{
    return QLatin1String(modeNames[static_cast<std::size_t>(mode)]);
}

std::optional<SyncMode> syncMode(const QString& raw)
{
    return fromName<SyncMode>(modeNames, raw);
}

QString title(SyncMode mode)
{
    return QLatin1String(modeTitles[static_cast<std::size_t>(mode)]);
}

QString rawValue(SyncPhase phase)
{
    return QLatin1String(phaseNames[static_cast<std::size_t>(phase)]);
}

std::optional<SyncPhase> syncPhase(const QString& raw)
{
    return fromName<SyncPhase>(phaseNames, raw);
}

bool isResting(SyncPhase phase)
{
    return phase == SyncPhase::idle || phase == SyncPhase::complete || phase == SyncPhase::failed;
}

QJsonObject SyncSourceScope::toJson() const
{
    if (kind == Kind::library)
        return QJsonObject{{QStringLiteral("library"), QJsonObject()}};
    return QJsonObject{{QStringLiteral("playlist"), QJsonObject{{QStringLiteral("name"), playlistName}}}};
}

SyncSourceScope SyncSourceScope::fromJson(const QJsonObject& object)
{
    const bool library = object.contains(QLatin1String("library"));
    const bool playlist = object.contains(QLatin1String("playlist"));
    // Equal flags mean both keys or neither, and both cases are refused; unrelated keys beside the
    // one are ignored.
    if (library == playlist)
        throw SyncProfileError(SyncProfileErrorCode::wrongType, QStringLiteral("Invalid number of keys found, expected one."));
    if (library) {
        if (!object.value(QLatin1String("library")).isObject())
            throw mistyped("library");
        return SyncSourceScope::library();
    }
    const QJsonValue inner = object.value(QLatin1String("playlist"));
    if (!inner.isObject())
        throw mistyped("playlist");
    return SyncSourceScope::playlist(Reader(inner.toObject()).string("name"));
}

SyncProfile SyncProfile::create(QUuid id, QString peerUUID, QString peerDisplayName, SyncMode mode, SyncSourceScope scope,
                                QString sourcePeerUUID, bool syncAutomatically, const QDateTime& now)
{
    SyncProfile profile;
    profile.id = id;
    profile.peerUUID = std::move(peerUUID);
    profile.peerDisplayName = std::move(peerDisplayName);
    profile.mode = mode;
    profile.sourceScope = std::move(scope);
    profile.sourcePeerUUID = std::move(sourcePeerUUID);
    profile.createdDate = toSecond(now);
    profile.lastModified = profile.createdDate;
    profile.syncAutomatically = syncAutomatically;
    return profile;
}

QJsonObject SyncProfile::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("peerUUID"), peerUUID},
        {QStringLiteral("peerDisplayName"), peerDisplayName},
        {QStringLiteral("mode"), rawValue(mode)},
        {QStringLiteral("sourceScope"), sourceScope.toJson()},
        {QStringLiteral("sourcePeerUUID"), sourcePeerUUID},
        {QStringLiteral("createdDate"), dateText(createdDate)},
        {QStringLiteral("lastModified"), dateText(lastModified)},
        {QStringLiteral("syncAutomatically"), syncAutomatically},
    };
    if (lastSyncDate)
        object.insert(QStringLiteral("lastSyncDate"), dateText(*lastSyncDate));
    if (lastSyncSongCount)
        object.insert(QStringLiteral("lastSyncSongCount"), *lastSyncSongCount);
    if (syncBaseline) {
        // A QSet has no fixed order, so the keys are sorted to give the same baseline the same
        // text at each save.
        QStringList keys(syncBaseline->begin(), syncBaseline->end());
        keys.sort();
        object.insert(QStringLiteral("syncBaseline"), QJsonArray::fromStringList(keys));
    }
    return object;
}

SyncProfile SyncProfile::fromJson(const QJsonObject& object)
{
    const Reader reader(object);
    SyncProfile profile;
    profile.id = QUuid::fromString(reader.string("id"));
    if (profile.id.isNull())
        throw mistyped("id");
    profile.peerUUID = reader.string("peerUUID");
    profile.peerDisplayName = reader.string("peerDisplayName");
    const std::optional<SyncMode> mode = syncMode(reader.string("mode"));
    if (!mode)
        throw mistyped("mode");
    profile.mode = *mode;
    const QJsonValue scope = reader.required("sourceScope");
    if (!scope.isObject())
        throw mistyped("sourceScope");
    profile.sourceScope = SyncSourceScope::fromJson(scope.toObject());
    profile.sourcePeerUUID = reader.string("sourcePeerUUID");
    profile.createdDate = reader.date("createdDate");
    profile.lastModified = reader.date("lastModified");
    // From here on a key may be absent or null, which leaves the field at its default; a value of
    // the wrong type still throws.
    if (reader.has("lastSyncDate"))
        profile.lastSyncDate = reader.date("lastSyncDate");
    if (reader.has("lastSyncSongCount")) {
        const QJsonValue count = object.value(QLatin1String("lastSyncSongCount"));
        // JSON numbers arrive as doubles, so the count must be whole and at most 2^53 in
        // magnitude, up to which a double holds each integer exactly: 12 passes, 12.5 throws.
        const double number = count.toDouble(0.5);
        if (!count.isDouble() || number != std::floor(number) || std::abs(number) > 9007199254740992.0)
            throw mistyped("lastSyncSongCount");
        profile.lastSyncSongCount = qint64(number);
    }
    if (reader.has("syncBaseline")) {
        const QJsonValue baseline = object.value(QLatin1String("syncBaseline"));
        if (!baseline.isArray())
            throw mistyped("syncBaseline");
        // An empty array gives a baseline that is set but empty, which stays distinct from having
        // none.
        QSet<QString> keys;
        for (const QJsonValue& key : baseline.toArray()) {
            if (!key.isString())
                throw mistyped("syncBaseline");
            keys.insert(key.toString());
        }
        profile.syncBaseline = std::move(keys);
    }
    if (reader.has("syncAutomatically")) {
        const QJsonValue automatic = object.value(QLatin1String("syncAutomatically"));
        if (!automatic.isBool())
            throw mistyped("syncAutomatically");
        profile.syncAutomatically = automatic.toBool();
    }
    return profile;
}

// For the sender, the peer is this device; kept as sent, the profile would be stored under this
// device's own identifier. The two peer fields are therefore replaced in a copy, and the others
// pass through as they came.
SyncProfile SyncProfile::receivedFrom(const QString& senderUUID, const QString& senderName) const
{
    SyncProfile kept = *this;
    kept.peerUUID = senderUUID;
    kept.peerDisplayName = senderName;
    return kept;
}

} // namespace Tolva::Sync
