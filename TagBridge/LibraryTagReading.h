#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace Tolva {

// The tag reads and the one tag removal of the launch tasks, over the tag bridge.
class LibraryTagReading {
public:
    virtual ~LibraryTagReading() = default;
    // The file's tag values by upper-case property name; none when it cannot be opened.
    virtual std::optional<QVariantMap> metadata(const QString& path) = 0;
    // True when nothing needed removing or the save succeeded.
    virtual bool removeProperties(const QString& path, const QStringList& keys) = 0;
};

class DetachedTagReader final : public LibraryTagReading {
public:
    std::optional<QVariantMap> metadata(const QString&) override { return std::nullopt; }
    bool removeProperties(const QString&, const QStringList&) override { return false; }
};

} // namespace Tolva
