#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace VeskKitCore {

class DefaultsStore;

// The one door to the program's settings. Every write is told as DefaultsEvents::changed(key) on the
// writer's thread, at once; there is no comparison with the old value. Reads never fail: a missing or
// mistyped value reads as false, 0 or none.
class Defaults {
public:
    struct Key {
        QString rawValue;

        Key() = default;
        explicit Key(QString raw) : rawValue(std::move(raw)) {}
        static const Key& empty();
        bool operator==(const Key& other) const = default;
    };
    using Dictionary = QHash<Key, QVariant>;

    static bool boolFor(const Key& key);
    static void setBool(bool value, const Key& key);
    static qint64 integerFor(const Key& key);
    static void setInteger(qint64 value, const Key& key);
    static std::optional<double> doubleFor(const Key& key);
    static void setDouble(double value, const Key& key);
    static std::optional<QString> stringFor(const Key& key);
    static void setString(const std::optional<QString>& value, const Key& key);
    static std::optional<QUrl> urlFor(const Key& key);
    static void setUrl(const std::optional<QUrl>& value, const Key& key);
    static std::optional<QVariantList> arrayFor(const Key& key);
    static void setArray(const std::optional<QVariantList>& value, const Key& key);
    static std::optional<QDateTime> dateFor(const Key& key);
    static void setDate(const std::optional<QDateTime>& value, const Key& key);
    static std::optional<Dictionary> dictionaryFor(const Key& key);
    static void setDictionary(const Dictionary& value, const Key& key);
    static std::optional<QByteArray> dataFor(const Key& key);
    static void setData(const std::optional<QByteArray>& value, const Key& key);
    static std::optional<QColor> colorFor(const Key& key);
    static void setColor(const QColor& value, const Key& key);

    static bool hasValue(const Key& key);
    // Tells the key's write (DefaultsEvents::changed); each setter calls it.
    static void postChange(const Key& key);
};

inline size_t qHash(const Defaults::Key& key, size_t seed = 0) noexcept
{
    return qHash(key.rawValue, seed);
}

} // namespace VeskKitCore
