#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Lists of archived objects inside an archived object.
namespace Tolva::ArchiveLists {

// Null when the key is missing or not a list; elements that do not decode are left out.
template <typename Pointer, typename Decode>
std::optional<std::vector<Pointer>> read(const QJsonObject& object, const QString& key, Decode&& decode)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    std::vector<Pointer> decoded;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            continue;
        if (auto item = decode(element.toObject()))
            decoded.push_back(std::move(item));
    }
    return decoded;
}

// Each element's own form, for elements of the archived type; others are left out.
template <typename Archived, typename List>
QJsonArray write(const List& list)
{
    QJsonArray array;
    for (const auto& item : list) {
        if (const auto* archived = dynamic_cast<const Archived*>(item.get()))
            array.append(archived->toJson());
    }
    return array;
}

} // namespace Tolva::ArchiveLists
