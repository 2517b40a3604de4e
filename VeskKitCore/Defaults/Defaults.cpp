/*
 * Turns typed reads and writes of settings into lookups and changes of untyped QVariants in the
 * standard DefaultsStore. A getter fetches the value anew, then checks or converts its type; no
 * value is cached here. A setter changes the store first and then emits DefaultsEvents::changed,
 * so a directly connected receiver already reads the new state. Saving to disk is left to the
 * store.
 */
#include "VeskKitCore/Defaults/Defaults.h"

#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace VeskKitCore {

namespace {

// Asked for on each call rather than kept, because resetSharedStores() destroys the store and the
// next use makes a new one.
DefaultsStore& store()
{
    return DefaultsStore::standard();
}

std::optional<QVariant> read(const Defaults::Key& key)
{
    return store().object(key.rawValue);
}

template <typename T>
void writeOptional(const std::optional<T>& value, const Defaults::Key& key)
{
    // None removes the key, so hasValue() turns false and reads fall back to their missing-key
    // result.
    if (value)
        store().setObject(key.rawValue, QVariant::fromValue(*value));
    else
        store().removeObject(key.rawValue);
    // Comes after the store has let go of its lock, so a receiver may read or write settings from
    // inside the signal.
    Defaults::postChange(key);
}

bool isNumeric(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Numbers, booleans and numeric strings all give a number, as the platform's store does.
std::optional<double> numberOf(const QVariant& value)
{
    if (isNumeric(value))
        return value.toDouble();
    // Text is trimmed first: " 42 " gives 42.0 and "Yes" gives 1.0. "no" gives none, which boolFor
    // reads as false and doubleFor as 0.0.
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return number;
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("yes") || text == QLatin1String("true"))
            return 1.0;
    }
    return std::nullopt;
}

} // namespace

const Defaults::Key& Defaults::Key::empty()
{
    static const Key key{QString()};
    return key;
}

bool Defaults::boolFor(const Key& key)
{
    const auto value = read(key);
    if (!value)
        return false;
    const auto number = numberOf(*value);
    // Any number other than zero is true, so 0.5 and the string "2" both read as true.
    return number && *number != 0.0;
}

void Defaults::setBool(bool value, const Key& key)
{
    writeOptional(std::optional<bool>(value), key);
}

qint64 Defaults::integerFor(const Key& key)
{
    const auto value = read(key);
    if (!value)
        return 0;
    // Integers skip the trip through double, which is exact only up to 2^53: 9007199254740993
    // would come back as 9007199254740992.
    if (value->typeId() == QMetaType::LongLong || value->typeId() == QMetaType::Int)
        return value->toLongLong();
    const auto number = numberOf(*value);
    // The cast cuts the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return number ? static_cast<qint64>(*number) : 0;
}

void Defaults::setInteger(qint64 value, const Key& key)
{
    writeOptional(std::optional<qint64>(value), key);
}

std::optional<double> Defaults::doubleFor(const Key& key)
{
    const auto value = read(key);
    if (!value)
        return std::nullopt;
    // None is kept for a missing key; a value that is there but holds no number reads as 0.0.
    return numberOf(*value).value_or(0.0);
}

void Defaults::setDouble(double value, const Key& key)
{
    writeOptional(std::optional<double>(value), key);
}

std::optional<QString> Defaults::stringFor(const Key& key)
{
    const auto value = read(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::QString)
        return value->toString();
    // A stored 42 reads as "42". Booleans are left out, so true does not turn into the text
    // "true".
    if (isNumeric(*value) && value->typeId() != QMetaType::Bool)
        return value->toString();
    return std::nullopt;
}

void Defaults::setString(const std::optional<QString>& value, const Key& key)
{
    writeOptional(value, key);
}

std::optional<QUrl> Defaults::urlFor(const Key& key)
{
    const auto value = read(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::QUrl)
        return value->toUrl();
    // A plain string is accepted as well as a QUrl, provided it parses to a valid URL that is not
    // empty.
    if (value->typeId() == QMetaType::QString) {
        const QUrl url(value->toString());
        if (url.isValid() && !url.isEmpty())
            return url;
    }
    return std::nullopt;
}

void Defaults::setUrl(const std::optional<QUrl>& value, const Key& key)
{
    writeOptional(value, key);
}

std::optional<QVariantList> Defaults::arrayFor(const Key& key)
{
    const auto value = read(key);
    // Both list types are accepted: a QStringList is one until the store is reopened, then comes
    // back from JSON as a QVariantList.
    if (!value || (value->typeId() != QMetaType::QVariantList && value->typeId() != QMetaType::QStringList))
        return std::nullopt;
    return value->toList();
}

void Defaults::setArray(const std::optional<QVariantList>& value, const Key& key)
{
    writeOptional(value, key);
}

std::optional<QDateTime> Defaults::dateFor(const Key& key)
{
    const auto value = read(key);
    if (!value || value->typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return value->toDateTime();
}

void Defaults::setDate(const std::optional<QDateTime>& value, const Key& key)
{
    writeOptional(value, key);
}

std::optional<Defaults::Dictionary> Defaults::dictionaryFor(const Key& key)
{
    const auto value = read(key);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    Dictionary dictionary;
    const QVariantMap map = value->toMap();
    // Only the outer names become Keys; a nested map stays a QVariantMap inside its value.
    for (auto it = map.begin(); it != map.end(); ++it)
        dictionary.insert(Key(it.key()), it.value());
    return dictionary;
}

void Defaults::setDictionary(const Dictionary& value, const Key& key)
{
    // Rebuilt as a QVariantMap because dictionaryFor checks for that type and the store's JSON
    // writer handles it. An empty dictionary is stored as an empty map, so the key still has a
    // value.
    QVariantMap map;
    for (auto it = value.begin(); it != value.end(); ++it)
        map.insert(it.key().rawValue, it.value());
    writeOptional(std::optional<QVariantMap>(map), key);
}

std::optional<QByteArray> Defaults::dataFor(const Key& key)
{
    const auto value = read(key);
    if (!value || value->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value->toByteArray();
}

void Defaults::setData(const std::optional<QByteArray>& value, const Key& key)
{
    writeOptional(value, key);
}

std::optional<QColor> Defaults::colorFor(const Key& key)
{
    const auto value = read(key);
    if (!value || value->typeId() != QMetaType::QColor)
        return std::nullopt;
    const QColor color = value->value<QColor>();
    if (!color.isValid())
        return std::nullopt;
    return color;
}

void Defaults::setColor(const QColor& value, const Key& key)
{
    // An invalid colour is not stored: the value already under the key stays as it was.
    if (value.isValid())
        store().setObject(key.rawValue, QVariant::fromValue(value));
    else
        qCWarning(Log::kit).noquote() << QStringLiteral("Defaults: Could not save color data");
    postChange(key);
}

bool Defaults::hasValue(const Key& key)
{
    // Looks at presence alone, so it can be true where a typed getter gives none because the type
    // does not fit.
    return read(key).has_value();
}

void Defaults::postChange(const Key& key)
{
    emit DefaultsEvents::shared().changed(key);
}

} // namespace VeskKitCore
